// Screenshots of the main window in its main states, taken from the real program against
// the simulated sensor on a free loopback port: connected (Connection page), RUN with the
// last 100 samples, RUN with the 10-second history, the operator view, the roll history
// opened again as a recording, VIDEO. scripts/screenshots runs it
// under Xvfb at several screen sizes and scalings.
//
//   screenshots <output folder> <name prefix>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/Application.h"
#include "app/RecordingViewer.h"
#include "core/Settings.h"
#include "sim/Simulator.h"

namespace {

using kvor::app::MainWindow;
using kvor::core::Ctl;

void Save(MainWindow& w, const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path))
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// Lets the window's events run for `seconds`.
void Pause(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the sensor thread has nothing left to do (no loop running, every task posted so
// far done) and the window has shown what it delivered: a marker task that posts itself again
// while it runs inside another task's wait, then a call on the window thread.
void Settle(kvor::app::Application& app) {
    for (int round = 0; round < 3; ++round) {
        auto done = std::make_shared<bool>(false);
        auto marker = std::make_shared<std::function<void()>>();
        *marker = [&app, done, marker] {
            if (app.TaskDepth() > 1) {
                app.Post(*marker);
                return;
            }
            app.Relay().OnWindow([done] { *done = true; });
        };
        app.Post([marker] { (*marker)(); });
        for (int waited = 0; !*done && waited < 3000; ++waited) Pause(0.01);
        *marker = nullptr;  // breaks the cycle
    }
}

// Presses a loop's button, lets it run for `seconds`, calls `during` while it still runs, then
// stops it as STOP does and waits until it has ended.
void WhileLooping(kvor::app::Application& app, Ctl button, double seconds,
                  const std::function<void()>& during) {
    qobject_cast<QAbstractButton*>(app.Window().Control(button))->click();
    Pause(seconds);
    during();
    auto* sys = &app.Sys();
    app.Post([sys] { sys->run.runState = 1; });
    Settle(app);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshots <output folder> <name prefix>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    kvor::sim::Simulator sim;
    const int port = sim.ServeTcp("127.0.0.1", 0);
    sim.Start();
    QTemporaryDir dir;
    // Connection only, no placement: the window opens as on a first start.
    QFile ini(QDir(dir.path()).filePath("MX-Scope.ini"));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write(QStringLiteral("[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"127.0.0.1\"\r\n"
                                 "PORT NUMBER = \"%1\"\r\n")
                      .arg(port)
                      .toLatin1()) < 0) {
        std::fprintf(stderr, "screenshots: cannot write the settings\n");
        return 2;
    }
    ini.close();
    auto app = std::make_unique<kvor::app::Application>(dir.path());
    app->Start();
    MainWindow& w = app->Window();
    Settle(*app);  // connected and identified

    w.SelectPage(kvor::core::Page::Connection);
    QApplication::processEvents();
    Save(w, out, prefix + QStringLiteral("-connected"));
    w.SelectPage(kvor::core::Page::Evaluation);
    WhileLooping(*app, Ctl::Run, 3.0, [&] { Save(w, out, prefix + QStringLiteral("-run")); });
    w.SetRollView(MainWindow::RollView::TenSeconds);
    WhileLooping(*app, Ctl::Run, 6.0, [&] { Save(w, out, prefix + QStringLiteral("-history")); });
    // The operator view during RUN, and the last seconds opened again as a recording.
    w.SetRollView(MainWindow::RollView::Samples);
    WhileLooping(*app, Ctl::Run, 3.0, [&] {
        w.SetOperatorView(true);
        QApplication::processEvents();
        Save(w, out, prefix + QStringLiteral("-operator"));
        w.SetOperatorView(false);
    });
    const QString history = QDir(dir.path()).filePath(QStringLiteral("roll-history.csv"));
    if (w.ExportRollHistory(history)) {
        if (kvor::app::RecordingViewer* viewer = w.OpenRecording(history)) {
            viewer->resize(w.size());
            QApplication::processEvents();
            viewer->Plot()->replot();
            const QString path = QDir(out).filePath(prefix + QStringLiteral("-recording.png"));
            if (!viewer->grab().save(path))
                std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
            std::printf("%s\n", qPrintable(path));
            viewer->close();
        }
    }
    w.SelectPage(kvor::core::Page::Optics);
    WhileLooping(*app, Ctl::Video, 2.0, [&] { Save(w, out, prefix + QStringLiteral("-video")); });
    w.close();
    app.reset();
    sim.Stop();
    return 0;
}
