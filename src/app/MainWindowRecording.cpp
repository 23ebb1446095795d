// Opening a recording again: a recorder file, a kvor-cli measure CSV or JSONL file, or a
// roll history exported from the chart menu, each in a viewer of its own.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/RecordingViewer.h"

namespace kvor::app {

void MainWindow::SetUpRecordingAction() {
    auto* open = new QAction(QStringLiteral("Open recording..."), this);
    open->setObjectName(QStringLiteral("ActionOpenRecording"));
    open->setShortcut(QKeySequence::Open);
    open->setShortcutContext(Qt::WindowShortcut);
    addAction(open);
    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open recording"), programDir_,
            QStringLiteral("Recordings (*.dat *.DAT *.csv *.jsonl *.txt);;All files (*)"));
        if (!path.isEmpty()) OpenRecording(path);
    });
    QMenu* menu = chartMenu_->menu();
    menu->insertAction(menu->actions().value(0), open);
}

RecordingViewer* MainWindow::OpenRecording(const QString& path) {
    QString error;
    RecordingViewer* viewer = RecordingViewer::Open(this, path, error);
    if (!viewer) {
        const QString text = QStringLiteral("%1 cannot be opened as a recording: %2")
                                 .arg(QDir::toNativeSeparators(path), error);
        if (messageHook_) messageHook_(QStringLiteral("Open recording"), text);
        return nullptr;
    }
    viewer->show();
    return viewer;
}

}  // namespace kvor::app
