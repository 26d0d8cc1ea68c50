#include "app/quadrigo_app.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/clients_window.hpp"
#include "app/concerto_info_window.hpp"
#include "app/conversion_window.hpp"

namespace quadrigo::app {

QuadrigoApplication::QuadrigoApplication(const QString& workdir, MessagePresenter& presenter)
    : context_(workdir, presenter) {
    // Each window is given the windows it opens.
    concertoInfoWindow_ = std::make_unique<ConcertoInfoWindow>();
    conversionWindow_ = std::make_unique<ConversionWindow>(context_, *concertoInfoWindow_);
    clientsWindow_ = std::make_unique<ClientsWindow>(context_, *conversionWindow_);
    firmWindow_ = std::make_unique<FirmWindow>(context_);
    desktopWindow_ = std::make_unique<DesktopWindow>(context_, *firmWindow_, *clientsWindow_, *conversionWindow_);
}

QuadrigoApplication::~QuadrigoApplication() {
    // The desktop goes first, as it knows the others; the tables outlive every window.
    desktopWindow_.reset();
    firmWindow_.reset();
    clientsWindow_.reset();
    conversionWindow_.reset();
    concertoInfoWindow_.reset();
}

void QuadrigoApplication::start() { showForm(desktopWindow_.get()); }

namespace {

// The toolkit's texts its Italian translation leaves out (the kinds of entry in the file
// dialogs' list). Asked after the installed translation.
class MissingItalianTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char*, int) const override {
        struct Text {
            const char* context;
            const char* source;
            const char* italian;
        };
        static constexpr Text kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "Cartella"},
            {"QAbstractFileIconProvider", "File Folder", "Cartella"},
            {"QAbstractFileIconProvider", "Drive", "Unità"},
            {"QAbstractFileIconProvider", "Shortcut", "Collegamento"},
            {"QAbstractFileIconProvider", "Alias", "Alias"},
            {"QAbstractFileIconProvider", "Unknown", "Sconosciuto"},
            {"QAbstractFileIconProvider", "File", "File"},
        };
        for (const Text& t : kTexts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(source, t.source) == 0) return QString::fromUtf8(t.italian);
        return {};
    }
};

}  // namespace

void prepareApplication() {
    QApplication::setApplicationName(QStringLiteral("QUADRIGO"));
    // Where the windows were left is kept under this name (QSettings).
    QApplication::setOrganizationName(QStringLiteral("Quadrigo"));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // The toolkit's own texts (file dialogs, standard buttons) in Italian: the installed
    // translation, and after it the few texts it lacks.
    QApplication::installTranslator(new MissingItalianTexts(qApp));
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace quadrigo::app
