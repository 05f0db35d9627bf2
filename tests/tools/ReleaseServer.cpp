// A loopback site for runs of the real executable: answers GET PATH with BODY as JSON, prints
// its port on the first line of stdout, then one line per request received, and stops on
// SIGTERM or SIGINT.
//
//   ReleaseServer PATH BODY
#include "FakeService.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ReleaseServer PATH BODY\n");
        return 2;
    }
    // Blocked before the server's threads exist, so they inherit the mask and sigwait sees it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    marrowby::testsupport::FakeService site;
    const std::string body = argv[2];
    site.on("GET", argv[1], [body](const marrowby::testsupport::FakeRequest& request) {
        std::printf("%s %s\n", request.method.c_str(), request.path.c_str());
        std::fflush(stdout);
        return marrowby::testsupport::FakeResponse{
            200, {{"Content-Type", "application/json"}}, body, {}};
    });
    std::printf("%d\n", site.port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    site.stop();
    return 0;
}
