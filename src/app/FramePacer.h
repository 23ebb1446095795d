#pragma once
// Pacing of what the window paints: the link may deliver thousands of frames a second, the
// eye needs a few dozen.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace kvor::app {

// Lets an action run at most once a frame time. Asked for when a frame time has passed since
// it last ran, it may run at once; asked for sooner, it runs once at the end of that frame
// time, however often it is asked for in between.
class FramePacer : public QObject {
  public:
    // `late` is the action as the pacer runs it at the end of a frame time. The first ask
    // may run at once.
    FramePacer(QObject* parent, int frameMs, std::function<void()> late);

    // True when the caller is to run the action now (the pacer counts it as run). Otherwise
    // the pacer runs `late` at the end of the frame time and the answer is false.
    bool Ask();
    // Counts the frame time from now: for a late action that only set the real one going,
    // which runs a moment later.
    void CountFromNow() { last_ = clock_.elapsed(); }

  private:
    const int frameMs_;
    std::function<void()> late_;
    QElapsedTimer clock_;
    QTimer release_;
    qint64 last_;
};

// Paces the repainting of the whole window like the graphs: value displays change with every
// frame, and painting each change would cost more than the link's round trip. A repaint asked
// for within a frame time is postponed to the end of that frame time.
class PaintPacer : public QObject {
  public:
    PaintPacer(QWidget* window, int frameMs);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    FramePacer pacer_;
    bool releasing_ = false;  // the postponed repaint is on its way: let it through
};

}  // namespace kvor::app
