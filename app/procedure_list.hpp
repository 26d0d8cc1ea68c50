#pragma once
// The procedures as the windows list them. A client points at its converter by its procedure code
// alone: each code shows the converter's own description, whatever procedure.dbf calls it, and a
// client whose code has no converter (or who has none) is refused before its conversion opens.
#include <QAbstractListModel>
#include <QPointer>
#include <QVector>

#include <span>

#include "core/procedures.hpp"

namespace quadrigo::app {

class DataSource;

// One row per code: the converters of this build in the order of their codes, then each code of
// procedure.dbf that no converter has, with what the table calls it; those are listed so that a
// client of an earlier installation shows its code, and cannot be chosen.
class ProcedureListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int CodeRole = Qt::UserRole;

    ProcedureListModel(DataSource* table, std::span<const Procedure> procedures, QObject* parent = nullptr);

    // What the lists show for a client's code (an invalid value: no procedure, nothing).
    QString label(const QVariant& code) const;
    // Why the client cannot be converted: no code, or a code without a converter; empty when it can.
    QString refusal(const QString& client, const QVariant& code) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Entry {
        int code;
        QString label;
        bool convertible;
    };
    void rebuild();
    std::string tableText(int code) const;

    QPointer<DataSource> table_;
    std::span<const Procedure> procedures_;
    QVector<Entry> entries_;
};

// A stored procedure code as the core takes it: kNoProcedure for none.
int procedureCodeOf(const QVariant& code);

}  // namespace quadrigo::app
