// tallyport-zipper: packs the Tallyport database's data files into TlyData.zip, split into
// volumes of 2 MiB for mailing, and tells the user which files to send. A window when a display
// is present, the console otherwise or with --console.
//
//     WINEPREFIX=~/.wine tallyport-zipper
//     WINEPREFIX=~/.wine tallyport-zipper --console
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <memory>

#include "app/console_interrupt.h"
#include "app/form_main.h"
#include "app/job_texts.h"
#include "platform/console_gui.h"
#include "platform/gui.h"
#include "platform/qt/qt_gui.h"

namespace {

constexpr int kFailure = 1;
constexpr int kBadArguments = 2;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        std::string(tallyport::kApplicationTitle) +
        ": packs the Tallyport database's data files into TlyData.zip, split into volumes of "
        "2,097,152 bytes (TlyData.z01, TlyData.z02, ..., TlyData.zip) in the folder above "
        "the data folder, and lists the files to send to support."};
    app.name("tallyport-zipper");
    bool console = false;
    app.add_flag("--console", console,
                 "Run in the terminal without a window (also the case without a display)");
    app.set_version_flag("--version", std::string("tallyport-zipper ") + TALLYPORT_VERSION);
    app.footer(
        "The data folder is the value \"DataPath\" of HKEY_LOCAL_MACHINE\\SOFTWARE\\Data Access "
        "Corporation\\Visual DataFlex\\7\\Workspaces\\Tallyport, read from the Wine prefix's "
        "system.reg ($WINEPREFIX, else ~/.wine); its drives are the prefix's dosdevices links.\n"
        "Ctrl+C asks, as closing the window does, whether to abandon the collection (Yes "
        "stops it and removes what it wrote); in the console a question that nobody can answer "
        "(no terminal) takes its safe default. SIGTERM and SIGHUP abandon it without asking. A "
        "display that refuses the connection, or "
        "QT_QPA_PLATFORM=offscreen, counts as none.\n"
        "Exit status: 0 when the files were zipped, 1 when the data folder was not found, held "
        "no data files, zipping failed or was abandoned, 2 for bad arguments, 130, 143 or 129 "
        "when Ctrl+C (answered Yes), SIGTERM or SIGHUP abandoned it.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        return status == 0 ? 0 : kBadArguments;
    }

    std::unique_ptr<platform::TGuiBackend> gui;
    // Only a window that a user sees: an invisible one would wait for ever for its boxes.
    if (!console && platform::qt::DisplayAvailable()) {
        gui = platform::qt::MakeQtGui(argc, argv, platform::qt::TPlatformUse::OnScreen);
    }
    const bool windowed = gui != nullptr;
    if (!windowed) gui = std::make_unique<platform::TConsoleGui>();
    platform::TScopedGui scopedGui(*gui);
    gui->SetTitle(tallyport::kApplicationTitle);

    try {
        tallyport::TFormMain form;
        // The message loop runs until the main window closes.
        form.Window().OnClose = [&] { gui->Terminate(); };
        if (!windowed) {
            // No window that the user could close: the program ends with the job.
            form.OnJobEnd = [&] { gui->Terminate(); };
            std::cout << tallyport::kApplicationTitle << ": " << tallyport::kWaitText << std::endl;
        }
        // The signal that ended the job: the program then ends with 128 + its number.
        int signalled = 0;
        tallyport::TConsoleInterrupt interrupt(
            [&] {
                form.Window().Close();
                if (form.Abandoned() && signalled == 0) signalled = SIGINT;
            },
            {},
            [&](int signal) {
                form.Abandon();
                if (form.Abandoned() && signalled == 0) signalled = signal;
            });
        form.Show();
        gui->Run();
        return form.Abandoned() && signalled != 0 ? 128 + signalled : form.ExitStatus();
    } catch (const std::exception& e) {
        std::cerr << "tallyport-zipper: " << e.what() << std::endl;
        return kFailure;
    }
}
