#pragma once
// The firm data window: the one row of attiva.dbf, the firm itself.
#include <QWidget>

#include "app/data_controls.hpp"
#include "app/quadrigo_app.hpp"

class QGroupBox;
class QLabel;

namespace quadrigo::app {

class FirmWindow : public QWidget {
    Q_OBJECT

public:
    explicit FirmWindow(AppContext& app);
    ~FirmWindow() override;

    QGroupBox* fieldsBox;
    FieldEdit* nameEdit;  // RAGSOC
    FieldEdit* addressEdit;  // INDIRIZZO
    FieldEdit* postcodeEdit;  // CAP
    FieldEdit* cityEdit;  // CITTA
    FieldEdit* provinceEdit;  // PROV
    FieldEdit* vatNumberEdit;  // PIVA
    FieldEdit* taxCodeEdit;  // codice_fiscale
    RecordNavigator* navigator;

public slots:
    void vatNumberExited();
    void navigatorClicked(quadrigo::app::RecordNavigator::Button button);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& app_;
};

// The VAT number check of the firm and clients windows: an invalid number marks `edit` and
// takes the focus back into it; its message is shown once for the number (not at every try to
// leave the field, move or save). True when the number is valid.
bool checkVatNumber(AppContext& app, FieldEdit* edit);

// What was typed and not saved in `source` before `window` (or the program) closes: the user
// is asked "Salvare le modifiche?"; "Sì" saves, "No" drops, "Annulla" keeps it pending. True
// when the window may close.
bool settlePendingChanges(AppContext& app, DataSource* source, QWidget* window);

// The keys of a data-bound window: Ctrl+S saves, Esc drops what was typed (unless it closes an
// open list), PgUp and PgDn move to the previous and next row, Ctrl+N and Ins start a new one
// (when the navigator shows those buttons).
void addRecordKeys(QWidget* window, RecordNavigator* navigator);

// The table errors and refused values of `source`, said over `form`, the window its fields are
// typed in; or over the program's window the user is in when that one changed the table (the
// conversion window saving a client's paths). Never over the desktop, which would come in front.
void sayTableErrors(AppContext& app, DataSource* source, QWidget* form);

// Said when the user closes a window while a conversion runs.
extern const QString kRunningNotice;

// A row just started by the navigator whose VAT number has not been typed yet: the check
// after the navigator's button waits until there is a number to check.
bool isNewEmptyRow(const DataSource& source, const QLineEdit* vat);

}  // namespace quadrigo::app
