#pragma once
// The program: its working folder, the way it talks to the user, the firm's tables and its
// five windows (desktop, firm data, firm clients, conversion, information).
#include <QString>

#include <memory>

#include "app/firm_data.hpp"

namespace quadrigo::app {

class MessagePresenter;
class DesktopWindow;
class FirmWindow;
class ClientsWindow;
class ConversionWindow;
class ConcertoInfoWindow;

// What every window shares: where the program works, how it talks to the user and the
// firm's tables.
struct AppContext {
    AppContext(const QString& workdir, MessagePresenter& presenter) : workdir(workdir), presenter(presenter), data(workdir) {}

    QString workdir;  // tables, work tables, sheet texts, the log and the manual live here
    MessagePresenter& presenter;
    FirmData data;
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
    FirmData& firmData() { return context_.data; }
    DesktopWindow& desktopWindow() { return *desktopWindow_; }
    FirmWindow& firmWindow() { return *firmWindow_; }
    ClientsWindow& clientsWindow() { return *clientsWindow_; }
    ConversionWindow& conversionWindow() { return *conversionWindow_; }
    ConcertoInfoWindow& concertoInfoWindow() { return *concertoInfoWindow_; }

private:
    AppContext context_;
    std::unique_ptr<DesktopWindow> desktopWindow_;
    std::unique_ptr<FirmWindow> firmWindow_;
    std::unique_ptr<ClientsWindow> clientsWindow_;
    std::unique_ptr<ConversionWindow> conversionWindow_;
    std::unique_ptr<ConcertoInfoWindow> concertoInfoWindow_;
};

// Sets up the application object as the program wants it: title "QUADRIGO", Italian texts
// of the toolkit's own dialogs when they are installed.
void prepareApplication();

// Where an earlier version kept the working folder chosen from the desktop; now savedWorkdir().
inline const QString kWorkdirSetting = QStringLiteral("cartellaLavoro");

}  // namespace quadrigo::app
