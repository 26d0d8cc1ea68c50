#pragma once
// The quadrature log of a run, shown in a modal window: the run goes on when it is closed.
#include <QDialog>

class QPlainTextEdit;

namespace quadrigo::app {

class LogViewer : public QDialog {
    Q_OBJECT

public:
    explicit LogViewer(const QString& path, QWidget* parent = nullptr);
    QPlainTextEdit* text() const { return text_; }

private:
    QPlainTextEdit* text_;
};

}  // namespace quadrigo::app
