// The demo: the real window against a simulated receiver and a simulated PC clock.
#include "app/ProgramRun.h"
#include "app/demo/DemoWiring.h"

#include <QApplication>

#include <cstdio>
#include <system_error>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::string folder = tavrine::demoFolder();
    try {
        auto wiring = tavrine::makeDemoWiring(folder);
        std::fprintf(stderr, "tavrine-demo: settings and log in %s\n", folder.c_str());
        return tavrine::runProgram(app, *wiring);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tavrine-demo: no simulated receiver: %s\n", e.what());
        return 1;
    }
}
