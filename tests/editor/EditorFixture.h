#pragma once
// A show on the offline engine with the cue editor over it: three tone cues in the show's folder,
// loaded as the program loads them.
#include <QFile>
#include <fstream>

#include "ShowFixture.h"
#include "cuelist/CueBackup.h"
#include "editor/CueEditor.h"

namespace nv::test {

class EditorFixture : public ShowFixture {
  public:
    EditorFixture() {
        WriteTone(dir.file("a.wav"), 1.0, 8000);
        WriteTone(dir.file("b.wav"), 1.0, 8000);
        WriteTone(dir.file("c.wav"), 1.0, 8000);
        editor.Settings().reminder = false;
    }
    void LoadThree() {
        Load({SoundCue("S1-First", "a.wav"), SoundCue("S2-Second", "b.wav"), SoundCue("S3-Third", "c.wav")});
        Select(0);
        op.Clear();
    }
    // The records as they stand in the file.
    std::vector<CueRecord> Records() {
        QFile f(cues.CueFileName);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        std::vector<CueRecord> out;
        for (qsizetype at = 0; at + kCueRecordSize <= bytes.size(); at += kCueRecordSize)
            out.push_back(DecodeCueRecord(reinterpret_cast<const unsigned char*>(bytes.constData() + at)));
        return out;
    }
    QByteArray FileBytes() {
        QFile f(cues.CueFileName);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    CueBackups backups{[] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)); }};
    CueEditor editor{*show, backups, op};
};

}  // namespace nv::test
