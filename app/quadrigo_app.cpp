#include "app/quadrigo_app.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/form1.hpp"
#include "app/form2.hpp"
#include "app/form3.hpp"
#include "app/form4.hpp"
#include "app/mdanea.hpp"

namespace quadrigo::app {

QuadrigoApplication::QuadrigoApplication(const QString& workdir, MessagePresenter& presenter)
    : context_{workdir, presenter, {}} {
    form1_ = std::make_unique<TForm1>(context_);
    context_.forms.Form1 = form1_.get();
    form2_ = std::make_unique<TForm2>(context_);
    context_.forms.Form2 = form2_.get();
    form3_ = std::make_unique<TForm3>(context_);
    context_.forms.Form3 = form3_.get();
    mdanea_ = std::make_unique<TMDANEA>(context_);
    context_.forms.MDANEA = mdanea_.get();
    form4_ = std::make_unique<TForm4>(context_);
    context_.forms.Form4 = form4_.get();
}

QuadrigoApplication::~QuadrigoApplication() {
    // The windows go in the reverse order of their creation: the desktop, which owns the
    // tables the others show, last.
    form4_.reset();
    mdanea_.reset();
    form3_.reset();
    form2_.reset();
    form1_.reset();
}

void QuadrigoApplication::start() { showForm(form1_.get()); }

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
