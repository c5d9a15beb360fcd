#include "app/ProgramRun.h"

#include "app/ProgramPictures.h"
#include "app/SingleInstance.h"
#include "app/TForm1.h"
#include "app/TerminationRequests.h"
#include "core/UConst.h"
#include "core/system/FileSizeLimit.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace tavrine {

void startMainWindow(TForm1& window) {
    // Queued, so the loop ends only once it has control again.
    QObject::connect(&window, &TForm1::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // A session ending asks first: the program ends at once, whatever box is open, also for a
    // window hidden in the tray (which the toolkit's own closing of windows would pass over).
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, &TForm1::endOnRequest);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&window] {
        if (!window.shutDown()) window.close();
    });
    window.FormCreate();
    window.createAboutBox();
    if (window.shutDown()) return;
    if (window.showOnStart())
        window.show();
    else
        QTimer::singleShot(TForm1::NotificationAreaGraceMs, &window, &TForm1::showIfUnreachable);
}

int runProgram(QApplication& app, ProgramWiring& wiring) {
    keepRunningPastFileSizeLimit();
    app.setApplicationName(QString::fromUtf8(ProductName));
    app.setWindowIcon(applicationIcon());
    // The window's close ends the program even while the tray icon or a message box exists;
    // the window says when (after a run that was waiting has finished).
    app.setQuitOnLastWindowClosed(false);

    // A second start for the same settings file shows the running program's window instead:
    // two programs would each write the file over the other's changes.
    SingleInstance instance(wiring.files().settingsFile);
    if (!instance.isFirst()) {
        if (!instance.askFirstToShow())
            std::fprintf(stderr, "tavrine: already running with the settings file %s\n",
                         wiring.files().settingsFile.c_str());
        return 0;
    }

    const RegionalSettings regional = readPlatformRegionalSettings();
    const RunPorts ports = wiring.runPorts();
    AppState state(*ports.opener, wiring.clock());
    state.hardwareClock = wiring.hardwareClock();
    ProgramFiles files = wiring.files();
    files.timeSettingsFile = ports.receiverZoneFile;
    TForm1 window(state, files, regional, standardMessageBoxes(), wiring.serviceSocket());
    // A logout or `kill` shuts down as the close box does: "Exit Program" is logged, the
    // icon removed and the settings flushed, after a waiting run has finished; open boxes
    // close first.
    TerminationRequests termination;
    QObject::connect(&termination, &TerminationRequests::requested, &window, &TForm1::endOnRequest);
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &TForm1::FormShow);
    startMainWindow(window);
    return app.exec();
}

} // namespace tavrine
