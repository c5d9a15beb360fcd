// The demo: the real window against a simulated receiver and a simulated PC clock.
#include "app/ProgramRun.h"
#include "app/demo/DemoWiring.h"
#include "core/system/PrivateFolder.h"

#include <QApplication>

#include <cstdio>
#include <system_error>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::string folder = tavrine::demoFolder();
    // Another user could have put a folder or a link there first, to read or plant the files.
    if (const std::string refused = tavrine::makePrivateFolder(folder); !refused.empty()) {
        std::fprintf(stderr, "tavrine-demo: cannot keep the settings and log there: %s\n",
                     refused.c_str());
        return 1;
    }
    try {
        auto wiring = tavrine::makeDemoWiring(folder);
        std::fprintf(stderr, "tavrine-demo: settings and log in %s\n", folder.c_str());
        return tavrine::runProgram(app, *wiring);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tavrine-demo: no simulated receiver: %s\n", e.what());
        return 1;
    }
}
