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

void prepareApplication() {
    QApplication::setApplicationName(QStringLiteral("QUADRIGO"));
    // Where the windows were left is kept under this name (QSettings).
    QApplication::setOrganizationName(QStringLiteral("Quadrigo"));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // The toolkit's own texts (file dialogs, standard buttons) in Italian, when installed.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace quadrigo::app
