/*
 * Opens the file with libavformat, probes its streams for the container's duration in microseconds
 * and rounds it to tenths; a failed step gives 0.
 */
#include "editor/MediaDuration.h"

#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
}

namespace nv {

long long MediaDurationTenths(const QString& path) {
    if (!QFileInfo(path).isFile()) return 0;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) return 0;
    long long tenths = 0;
    // Example: 1,250,000 microseconds give (1,250,000 + 50,000) / 100,000 = 13 tenths.
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->duration != AV_NOPTS_VALUE &&
        context->duration > 0)
        tenths = (context->duration + 50000) / 100000;  // microseconds to tenths, to the nearest
    avformat_close_input(&context);
    return tenths;
}

}  // namespace nv
