// The desktop chain's browser: loads the page it is given without following the redirect, as
// the fake account service's sign-in page answers at once, and hands the redirect's location to
// xdg-open, as a browser hands a URL of a foreign scheme to the desktop.
#include "FakeAccountService.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: FakeBrowser URL\n");
        return 2;
    }
    std::string location;
    try {
        location = marrowby::testsupport::FakeAccountService::browse(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FakeBrowser: %s\n", error.what());
        return 1;
    }
    execlp("xdg-open", "xdg-open", location.c_str(), static_cast<char*>(nullptr));
    std::perror("FakeBrowser: xdg-open");
    return 1;
}
