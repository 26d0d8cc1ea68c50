#pragma once
// The program: its working folder, the way it talks to the user and its five windows,
// created in the order desktop, firm data, firm clients, conversion, information.
#include <QString>

#include <memory>

namespace quadrigo::app {

class MessagePresenter;
class TForm1;
class TForm2;
class TForm3;
class TMDANEA;
class TForm4;

// The windows, as the others reach them (each is set once it has been created).
struct Forms {
    TForm1* Form1 = nullptr;
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
    TMDANEA* MDANEA = nullptr;
    TForm4* Form4 = nullptr;
};

// What every window shares.
struct AppContext {
    QString workdir;  // tables, work tables, sheet texts, the log and the manual live here
    MessagePresenter& presenter;
    Forms forms;
};

class QuadrigoApplication {
public:
    // Creates the five windows; nothing is shown and no table is opened yet.
    QuadrigoApplication(const QString& workdir, MessagePresenter& presenter);
    ~QuadrigoApplication();
    QuadrigoApplication(const QuadrigoApplication&) = delete;
    QuadrigoApplication& operator=(const QuadrigoApplication&) = delete;

    // Shows the desktop window; its activation opens (or creates) the tables.
    void start();

    AppContext& context() { return context_; }
    TForm1& form1() { return *form1_; }
    TForm2& form2() { return *form2_; }
    TForm3& form3() { return *form3_; }
    TMDANEA& mdanea() { return *mdanea_; }
    TForm4& form4() { return *form4_; }

private:
    AppContext context_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TMDANEA> mdanea_;
    std::unique_ptr<TForm4> form4_;
};

// Sets up the application object as the program wants it: title "QUADRIGO", Italian texts
// of the toolkit's own dialogs when they are installed.
void prepareApplication();

// Where an earlier version kept the working folder chosen from the desktop; now savedWorkdir().
inline const QString kWorkdirSetting = QStringLiteral("cartellaLavoro");

}  // namespace quadrigo::app
