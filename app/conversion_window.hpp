#pragma once
// The conversion window: one conversion job for the selected client. Its activation fills
// the job from the client's row; "Converti" runs it through the conversion core on a worker
// thread, while the window shows the document being written and stays responsive.
#include <QHash>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "app/quadrigo_app.hpp"
#include "core/errors.hpp"
#include "core/job.hpp"
#include "core/run.hpp"
#include "core/summary.hpp"

class QFileDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QToolButton;

namespace quadrigo::app {

class WindowHost;

class ConversionWindow : public QWidget {
    Q_OBJECT

public:
    ConversionWindow(AppContext& app, ConcertoInfoWindow& infoWindow);
    ~ConversionWindow() override;

    QLabel* clientLabel;  // the client's name, at the top
    QLabel* procedureLabel;  // "Procedura: " and its description
    QLabel* vatNumberLabel;
    QLineEdit* vatNumberEdit;  // read-only, 11 characters
    QLabel* yearLabel;
    QLineEdit* yearEdit;  // 4 characters
    QLabel* inputLabel;  // caption by procedure
    QLineEdit* inputEdit;
    QToolButton* inputBrowseButton;  // browse for the input file
    QLabel* detailLabel;  // "File da elaborare (dettaglio)", Concerto only
    QLineEdit* detailEdit;
    QToolButton* detailBrowseButton;  // browse for the second input file
    QLabel* destinationLabel;
    QLineEdit* destinationEdit;
    QToolButton* destinationBrowseButton;  // browse for the destination folder
    QLabel* seriesLabel;
    QLineEdit* seriesEdit;  // 2 characters, enabled with multiple numbering
    QLabel* companyCodeLabel;
    QLineEdit* companyCodeEdit;  // 5 characters, Passpartout only
    QLabel* progressLabel;  // the document being written, while a run works
    QProgressBar* progressBar;
    QPushButton* convertButton;  // "Converti"
    QPushButton* exitButton;  // "Esci"
    QPushButton* infoButton;  // "Informazioni", Concerto only
    QPushButton* stopButton;  // "Interrompi", while a run works

    QFileDialog* inputDialog;  // input file
    QFileDialog* destinationDialog;  // destination folder
    QFileDialog* detailDialog;  // second input file

    // The procedure code of the selected client; -1 when it has none.
    int procedureCode() const;
    // The job as the fields give it.
    ConversionJob job() const;
    bool isRunning() const { return running_; }
    // What the window shows while a run works: the document being written.
    QString progressText() const;
    const RunResult& lastResult() const { return lastResult_; }

    // Called on the window's thread by the run (through WindowHost).
    void showRunMessage(const Message& message);
    void showProgress(const QString& text, double fraction);
    void showRunLog(const QString& path);

public slots:
    void fillFromClient();
    void convert();  // "Converti"
    void leave();  // "Esci"
    void showInformation();  // "Informazioni"
    void browseInput();
    void browseDestination();
    void browseDetail();
    void stop();  // "Interrompi"

signals:
    // The run's work is over (its closing message or its last message is still to come).
    void runOver();
    // A completed run's summary, with the destination folder, once the window's questions are
    // over; the desktop shows it, as the conversion window closes.
    void summaryReady(const quadrigo::RunSummary& summary, const QString& folder);
    // A run ended; `completed` when it reached its closing message.
    void runEnded(bool completed);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setRunning(bool running);
    void runFinished();
    void offerToSavePaths();
    QWidget* fieldFor(JobField field) const;
    // What is kept for the client from one conversion to the next (QSettings): the year, the
    // detail file.
    QString settingsGroup() const;
    void rememberRun();

    AppContext& app_;
    ConcertoInfoWindow& infoWindow_;
    QFormLayout* fields_;
    std::unique_ptr<WindowHost> host_;
    QThread* worker_ = nullptr;
    bool running_ = false;
    RunResult lastResult_;
    JobField focusAfterRun_ = JobField::None;
    bool seriesWasEnabled_ = false;
    QString lastInputChoice_;  // the input dialog's last chosen path
    QString inputStart_;       // where the input dialog starts: the client's input path
    // The series and the company code typed for each client (by its ID) while the program
    // runs: a client's window shows its own or nothing.
    QVariant client_;          // the ID of the client the window was filled for
    QString clientName_;
    std::string started_;  // when "Converti" was pressed
    QString caption_ = QStringLiteral("QUADRIGO - GENERAZIONE FILE PER VELMO");
    QHash<qlonglong, QString> seriesTyped_;
    QHash<qlonglong, QString> companyCodeTyped_;
};

}  // namespace quadrigo::app
