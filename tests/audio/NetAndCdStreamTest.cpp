// Internet streams from a small HTTP server on loopback, and CD track names and errors (no drive needed).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/engine/CdDecoder.h"

namespace audio::test {
namespace {

// Serves one file to every GET on 127.0.0.1 until stopped; bounded to 20 connections.
class TinyHttpServer {
  public:
    explicit TinyHttpServer(std::string body) : body_(std::move(body)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(fd_, 4);
        thread_ = std::thread([this] { Run(); });
    }
    ~TinyHttpServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int Port() const { return port_; }

  private:
    void Run() {
        for (int served = 0; served < 20 && !stop_; ++served) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            recv(c, buf, sizeof(buf), 0);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                     std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
            send(c, head.data(), head.size(), MSG_NOSIGNAL);
            send(c, body_.data(), body_.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class NetAndCdStreamTest : public OfflineEngineTest {};

TEST_F(NetAndCdStreamTest, UrlStreamDecodesWhatTheServerSends) {
    const std::string path = dir.File("tone.wav");
    const auto sine = Sine(440, 0.5, kRate, 2);
    WriteWav(path, sine, 2, kRate);
    std::ifstream f(path, std::ios::binary);
    TinyHttpServer server(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/tone.wav";
    const HSTREAM s = StreamCreateURL(url.c_str(), 0, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_NE(s, 0u) << ErrorGetCode();
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(s, &info));
    EXPECT_EQ(info.ctype, CTYPE_URL);
    std::vector<float> got(2000);
    ASSERT_EQ(ChannelGetData(s, got.data(), 8000), 8000u);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_FLOAT_EQ(got[i], Quantised16(sine[i])) << i;
}

TEST_F(NetAndCdStreamTest, UnreachableAddressFailsPromptly) {
    // Port 1 on loopback has no listener: the connection is refused at once.
    EXPECT_EQ(StreamCreateURL("http://127.0.0.1:1/none.mp3", 0, STREAM_DECODE | SAMPLE_FLOAT), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FILEOPEN);
    EXPECT_EQ(StreamCreateURL("", 0, STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
}

TEST(CdNameTest, TrackNamesGiveTrackAndDevice) {
    struct Case {
        std::string name;
        bool ok;
        int track;
        std::string device;
    };
    const Case cases[] = {
        {"/media/cdrom/Track01.cda", true, 0, ""},
        {"/dev/sr0/Track12.cda", true, 11, "/dev/sr0"},
        {"D:\\Track03.cda", true, 2, ""},
        {"track 7.cda", true, 6, ""},
        {"Track00.cda", false, 0, ""},
        {"/media/cdrom/song.wav", false, 0, ""},
    };
    for (const Case& c : cases) {
        CdDecoder::Location where;
        EXPECT_EQ(CdDecoder::ParseName(c.name, where), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(where.track, c.track) << c.name;
        EXPECT_EQ(where.device, c.device) << c.name;
    }
}

TEST_F(NetAndCdStreamTest, CdCallsFailCleanlyWithoutADisc) {
    EXPECT_EQ(CD_StreamCreateFile(dir.File("notes.txt").c_str(), STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FILEOPEN);
    EXPECT_EQ(CD_StreamCreateFile("/dev/nv-no-such-drive/Track01.cda", STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_NOCD);
    EXPECT_EQ(CD_GetTracks(99), static_cast<DWORD>(-1));
    EXPECT_EQ(ErrorGetCode(), ERROR_DEVICE);
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 0.1, kRate), 1, kRate);
    const HSTREAM notCd = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE);
    EXPECT_EQ(CD_StreamGetTrack(notCd), static_cast<DWORD>(-1));
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    EXPECT_FALSE(CD_StreamSetTrack(notCd, 1));
}

}  // namespace
}  // namespace audio::test
