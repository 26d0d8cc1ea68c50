#pragma once
// The firm's tables as the windows share them: the firm's row (attiva.dbf), its clients
// (clientistudio.dbf; the current row is the selected client) and the procedures
// (procedure.dbf). The program holds one for its working folder; the windows bind to its
// data sources, so they all show the same current rows.
#include <QObject>
#include <QString>

#include "app/data_source.hpp"
#include "app/procedure_list.hpp"
#include "core/tables/local_tables.hpp"

namespace quadrigo::app {

class FirmData : public QObject {
public:
    explicit FirmData(const QString& workdir);

    tables::LocalTables& tables() { return tables_; }

    // Opens the tables (creating the missing ones) and shows them in the data sources; a row
    // of the firm being changed keeps what was typed. Throws what the tables throw.
    tables::StartupResult open();

    DataSource* const firm;        // attiva.dbf
    DataSource* const clients;     // clientistudio.dbf; its current row is the selected client
    DataSource* const procedures;  // procedure.dbf
    // The procedures as the windows list them, by code; says which clients cannot be converted.
    ProcedureListModel* const procedureList;

private:
    tables::LocalTables tables_;
};

}  // namespace quadrigo::app
