#include "app/firm_data.hpp"

#include <filesystem>

#include "app/text.hpp"
#include "sources/registry.hpp"

namespace quadrigo::app {

FirmData::FirmData(const QString& workdir)
    : firm(new DataSource(this)),
      clients(new DataSource(this)),
      procedures(new DataSource(this)),
      procedureList(new ProcedureListModel(procedures, quadrigo::procedures(), this)),
      tables_(std::filesystem::path(toBytes(workdir))) {
    firm->setObjectName(QStringLiteral("firm"));
    clients->setObjectName(QStringLiteral("clients"));
    procedures->setObjectName(QStringLiteral("procedures"));
}

tables::StartupResult FirmData::open() {
    tables::StartupResult startup = tables_.activate(quadrigo::procedures());
    if (!firm->isOpen()) firm->open(tables_.firm());
    if (!clients->isOpen()) clients->open(tables_.clients());
    if (!procedures->isOpen())
        procedures->open(tables_.procedures());
    else
        procedures->resync();  // rows inserted again by the start-up steps
    // The firm's row is shown from the start, unless the user is changing it: what is typed
    // stays pending until the user saves or drops it.
    if (!firm->editing()) firm->first();
    return startup;
}

}  // namespace quadrigo::app
