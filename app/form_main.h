// The utility's main window and its one job: find the Tallyport data folder in the registry,
// remove the output of an earlier run, pack the data files into TlyData.zip split into volumes of
// 2,097,152 bytes next to the data folder, and tell the user which volume files to send. The job
// runs on the GUI thread inside a one-shot start-up timer; the archiver's progress events pump
// the message queue so that the window stays alive.
//
//     platform::Gui().SetTitle("Tallyport Data Zipper");
//     tallyport::TFormMain form;              // window made, timer armed (FormCreate)
//     form.Show();
//     platform::Gui().Run();                  // the job runs 100 ms later; closing ends the loop
//     return form.ExitStatus();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/waiting_gradient.h"
#include "platform/component.h"
#include "platform/gui.h"
#include "platform/window.h"
#include "zipengine/archiver/base_archiver.h"

namespace tallyport {

class TFormMain : public platform::TComponent {
public:
    // Builds the window on the GUI backend in use (platform::Gui()), with the label, the panel,
    // the hidden waiting gradient, the start-up timer and the archive component VidAzove set up
    // as the form describes them, then runs FormCreate.
    TFormMain();
    ~TFormMain() override;

    std::string ClassName() const override { return "TFormMain"; }

    // The window's layout: caption, fixed size, wait text, panel and gradient rectangles.
    static platform::TMainWindowLayout WindowLayout();

    // Shows the window.
    void Show();

    // --- The form's components. ---

    platform::TMainWindow& Window() { return *FWindow; }
    TWaitingGradient& WaitingGradient() { return *FWaitingGradient; }
    platform::TTimer& Timer() { return *FTimer; }
    zipengine::DEduReded& VidAzove() { return *FVidAzove; }

    // --- Handlers and operations, all on the GUI thread. ---

    // Window creation: clears the job's state and arms the start-up timer.
    void FormCreate();
    // The whole job, run once by the start-up timer.
    void TimerTick();
    // The window is asked to close: before the job has finished the user must confirm that the
    // collection is abandoned (which cancels a job that runs); afterwards canClose is left as
    // it is.
    void FormCloseQuery(bool& canClose);
    // The data folder that the registry names, with a trailing delimiter; empty (after telling
    // the user of a registry exception) when there is none or it does not exist. Sets
    // ArchiveFileName to TlyData.zip in the folder above the data folder (in the data folder
    // itself when that is a drive's root).
    std::string ReadDataPath();
    // Deletes the output of an earlier run and packs the data files with VidAzove; a failure
    // (nothing to pack included) is shown to the user and sets Failed.
    void ZipData();
    // ".z" and the number with at least two digits: 1 gives ".z01", 100 gives ".z100".
    static std::string VolumeExtension(int number);
    // Tells the user which volume files were written.
    void ShowSummary();

    // VidAzove's events: the progress events keep the window alive and cancel the job once the
    // user has abandoned it; the blank-volume request counts the volumes.
    void VidAzoveFileProgress(platform::TComponent* sender, const std::string& fileName,
                              double progress, zipengine::TZFProcessOperation operation,
                              zipengine::TZFProgressPhase progressPhase, bool& cancel);
    void VidAzoveOverallProgress(platform::TComponent* sender, double progress,
                                 zipengine::TZFProcessOperation operation,
                                 zipengine::TZFProgressPhase progressPhase, bool& cancel);
    void VidAzoveRequestBlankVolume(platform::TComponent* sender, int32_t volumeNumber,
                                    std::string& volumeFileName, bool& cancel);

    // --- The job's state. ---

    // The job has ended; closing needs no confirmation.
    bool Finished() const { return FFinished; }
    // Zipping raised an exception or found nothing to pack.
    bool Failed() const { return FFailed; }
    // The user agreed to abandon the collection before the job had finished.
    bool Abandoned() const { return FAbandoned; }
    // Abandons the job without asking (the system asks the program to end): a job that runs
    // stops at its next progress event, nothing it wrote is left, and the window closes.
    // Nothing happens once the job has finished.
    void Abandon();
    // The data folder with its trailing delimiter; empty when it was not found.
    const std::string& DataFolder() const { return FDataFolder; }
    // Blank-volume requests received during the job.
    int VolumeCount() const { return FVolumeCount; }
    // The output archive: the folder above the data folder followed by TlyData.zip.
    const std::string& ArchiveFileName() const { return FArchiveFileName; }

    // The program's exit status: 0 when the job finished and its summary was shown, else 1.
    int ExitStatus() const { return FFinished && !FFailed && !FAbandoned ? 0 : 1; }

    // Called whenever TimerTick returns, whichever way the job ended. The console program ends
    // there, since it has no window that the user could close.
    std::function<void()> OnJobEnd;

private:
    void CreateComponents();
    void ShowError(const std::string& text);
    // Whether the data folder holds a file that the masks select.
    bool HasDataFiles() const;
    void ShowNoDataFiles();
    // Deletes TlyData.zip and the volumes .z01 to .z19, each in every letter case.
    void DeleteOldOutput();
    // Runs VidAzove; a failure is shown and sets Failed.
    void RunArchiver();
    // Closes VidAzove and deletes what this run wrote: the archive and the volumes it created.
    void RemoveOutput();

    bool FFinished = false;
    bool FFailed = false;
    bool FAbandoned = false;
    // Volumes that VidAzove asked for under names that no file had: this run's own.
    std::vector<std::string> FCreatedVolumes;
    // No TlyData.zip was there when zipping began, so one found later is this run's.
    bool FArchiveIsOurs = false;
    std::string FDataFolder;
    int FVolumeCount = 0;
    std::string FArchiveFileName;

    zipengine::DEduReded* FVidAzove = nullptr;  // owned as a component of the form
    std::unique_ptr<platform::TMainWindow> FWindow;
    // Declared after the window, so it stops its thread before the window goes.
    std::unique_ptr<TWaitingGradient> FWaitingGradient;
    std::unique_ptr<platform::TTimer> FTimer;
};

}  // namespace tallyport
