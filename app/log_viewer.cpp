/*
 * Builds a modal dialog that shows one log file, read-only: a selectable label with the file's
 * full native path, a fixed-width text view without line wrapping that holds the file's bytes
 * turned into text by fromBytes, and one close button. When the file cannot be opened, the view
 * holds the open error instead, so the dialog still appears and says why it is empty.
 */
#include "app/log_viewer.hpp"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/text.hpp"

namespace quadrigo::app {

LogViewer::LogViewer(const QString& path, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LogViewer"));
    setWindowTitle(QStringLiteral("Registro di quadratura - ") + QFileInfo(path).fileName());
    setModal(true);
    resize(760, 520);

    auto* layout = new QVBoxLayout(this);
    auto* where = new QLabel(QStringLiteral("File: ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), this);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("logText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        // The whole file is read at once, and its size is cast to std::size_t for the string_view.
        text_->setPlainText(fromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    } else {
        text_->setPlainText(QStringLiteral("Il file non si può leggere: ") + file.errorString());
    }
    layout->addWidget(text_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Chiudi"));
    // The Close button of a QDialogButtonBox emits rejected; routing it to accept ends the dialog
    // as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace quadrigo::app
