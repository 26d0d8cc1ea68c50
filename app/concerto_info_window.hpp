#pragma once
// The information window: what the Concerto export files are called and what they hold.
#include <QWidget>


class QPlainTextEdit;

namespace quadrigo::app {

class ConcertoInfoWindow : public QWidget {
    Q_OBJECT

public:
    ConcertoInfoWindow();

    QPlainTextEdit* infoText;

    // The text of the memo, one entry per line.
    static QStringList lines();
};

}  // namespace quadrigo::app
