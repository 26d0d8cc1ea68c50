#pragma once
// Controls bound to a field of a data source: they show the current row's value and change
// it (which starts changing the row), and a navigator bar that moves and edits the rows.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>

#include "app/data_source.hpp"

namespace quadrigo::app {

// An edit bound to a text field; its maximum length is the field's width.
class FieldEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit FieldEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);
    const QString& dataField() const { return field_; }
    // The edit takes text of any length (a pasted or chosen path is never cut as it arrives);
    // posting a value wider than the field is refused with a message.
    void setAnyLength(bool any) { anyLength_ = any; showValue(); }

    // Marks the field with what is wrong with its value: a red tint, the text as its tooltip; an
    // empty text takes the mark away. The mark goes when the value is typed again or another row
    // is shown. True when the mark is new for the value shown, so that a message about it is
    // given once and not at every try to leave or save.
    bool setProblem(const QString& problem);
    const QString& problem() const { return problem_; }

signals:
    // The focus went to another control of the same window (not to a dialog or another
    // window), leaving the value of the row the edit showed when it took the focus or was typed
    // in: a new row started, or another one shown, since then is not the user leaving a value.
    // Delivered once the focus has settled.
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showValue();
    // A value wider than the field (taken with setAnyLength) is marked as it is typed.
    void checkWidth();

    QPointer<DataSource> source_;
    QString field_;
    bool anyLength_ = false;
    QString problem_;
    QString problemValue_;  // the value the mark is about
    int problemRow_ = -1;   // and its row
    // The row shown when the edit took the focus or was last typed in: its number, -1 for a new row.
    int enteredRow_ = -1;
    int shownRow() const;
};

// A check box bound to a logical field.
class FieldCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit FieldCheckBox(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);
    const QString& dataField() const { return field_; }

private:
    void showValue();

    QPointer<DataSource> source_;
    QString field_;
};

// A list bound to a code field: it lists the rows of a model (their display text) and stores the
// chosen row's key (the value of `keyRole`). Rows that are not enabled are shown for a value that has
// them and cannot be chosen.
class FieldLookupComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit FieldLookupComboBox(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field, QAbstractItemModel* list, int keyRole);
    const QString& dataField() const { return field_; }
    // What is shown for a value no row has; an empty value shows "(nessuna procedura)".
    void setUnlistedText(std::function<QString(const QVariant& value)> text) { unlistedText_ = std::move(text); }

private:
    void showValue();
    void choose(int index);

    QPointer<DataSource> source_;
    QPointer<QAbstractItemModel> list_;
    QString field_;
    int keyRole_ = Qt::UserRole;
    std::function<QString(const QVariant&)> unlistedText_;
};

// The record navigator: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
class RecordNavigator : public QWidget {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int kButtonCount = 10;

    explicit RecordNavigator(QWidget* parent = nullptr);
    void bind(DataSource* source);
    void setVisibleButtons(const QList<Button>& buttons);
    void setHints(const QMap<Button, QString>& hints);
    // Asked before a row is deleted; without it rows are deleted at once.
    void setConfirmDelete(std::function<bool()> confirm) { confirmDelete_ = std::move(confirm); }

    QToolButton* button(Button b) const { return buttons_[static_cast<std::size_t>(b)]; }
    // Does what the button does, then emits clicked(): the same as a click on it.
    void press(Button b);

signals:
    // After the button's own action.
    void clicked(quadrigo::app::RecordNavigator::Button button);

private:
    void act(Button b);
    void updateButtons();

    QPointer<DataSource> source_;
    std::array<QToolButton*, kButtonCount> buttons_{};
    std::function<bool()> confirmDelete_;
};

}  // namespace quadrigo::app
