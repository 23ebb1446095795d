#pragma once
// A recording opened again: the value over time with zoom and pan, the tolerance band, and
// the statistics of the part of the recording in view. It only shows; the file stays as it is.
#include <QDialog>
#include <optional>

#include "recorder/RecordingReader.h"

class QCustomPlot;
class QLabel;
class QLineEdit;

namespace kvor::app {

class RecordingViewer : public QDialog {
    Q_OBJECT
  public:
    // Reads `path`; null with `error` ("line 12: ...") when the file cannot be taken whole.
    static RecordingViewer* Open(QWidget* parent, const QString& path, QString& error);

    QCustomPlot* Plot() const { return plot_; }
    const recorder::Recording& Data() const { return data_; }
    // The statistics of the values whose time lies within the time axis's range.
    recorder::Statistics VisibleStatistics() const;
    QString StatisticsText() const;
    // The tolerance limits the capability is measured against (none: no Cp, Cpk).
    void SetLimits(std::optional<double> lower, std::optional<double> upper);
    // The whole recording in view (a double click on the chart does this).
    void ShowAll();

  private:
    RecordingViewer(QWidget* parent, const QString& path, recorder::Recording data);
    void Refresh();
    std::optional<double> Limit(const QLineEdit* field) const;

    recorder::Recording data_;
    QCustomPlot* plot_ = nullptr;
    QLabel* about_ = nullptr;
    QLabel* statistics_ = nullptr;
    QLineEdit* lower_ = nullptr;
    QLineEdit* upper_ = nullptr;
};

}  // namespace kvor::app
