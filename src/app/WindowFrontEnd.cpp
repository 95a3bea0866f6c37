#include "app/WindowFrontEnd.h"

#include <cstdio>
#include <string>

#include "app/InstallerConfig.h"
#include "app/Interruption.h"
#include "app/SessionSetup.h"
#include "app/SingleInstanceMutex.h"
#include "platform/StopSignals.h"
#include "toolkit/Toolkit.h"
#include "toolkit/UIMessageLoop.h"
#include "ui/MainWnd.h"
#include "ui/WndShadow.h"
#include "utils/Log.h"
#include "utils/Text.h"

// Hands message 1224 from the socket's thread to the window, on the UI
// thread inside whichever loop runs (a start-up prompt's too). One that comes
// before the window has its session waits until the window is made; the
// session reports it once however often it comes.
struct WindowFrontEnd::MessageRelay {
    CMainWnd* window = nullptr;  // UI thread only, as the rest
    bool pending = false;

    void Deliver() {
        if (!window) return;
        if (!window->IsAlive() || !window->GetSession()) {
            pending = true;
            return;
        }
        pending = false;
        LOG(L"message %u handed to the window", kDownloaderStartedMessage);
        Toolkit::SendMessage(window->GetHWND(), kDownloaderStartedMessage);
    }
};

WindowFrontEnd::WindowFrontEnd() : m_Relay(std::make_shared<MessageRelay>()) {}

WindowFrontEnd::~WindowFrontEnd() {
    m_Messages.Stop();
    DestroyWindowObject();
}

int WindowFrontEnd::Run(const InstallerConfig& config) {
    std::string why;
    if (!Toolkit::UseGtkBackend(&why)) {
        std::fprintf(stderr,
                     "lumora-setup: %s, which the installer window needs; run "
                     "lumora-setup -silent=true to install without a window.\n",
                     why.c_str());
        return kExitNoDisplay;
    }
    CWndShadow::Initialize();

    MainWndSettings settings;
    settings.session = SessionSettingsFrom(config);
    settings.makeDownloader = DownloaderMakerFrom(config);
    settings.languageIndex = config.m_LanguageIndex;
    m_Window = std::make_unique<CMainWnd>(std::move(settings));
    m_Relay->window = m_Window.get();

    // Listening before the window is made: its start-up prompts run their
    // loops inside Create, and a message sent meanwhile must find us.
    std::shared_ptr<MessageRelay> relay = m_Relay;
    std::string socketWhy;
    if (!m_Messages.Start(
            Utils::ToUtf8(std::wstring(SingleInstanceMutex::kPrefix) + kInstallerLockName),
            {kDownloaderStartedMessage},
            [relay](uint32_t message) {
                LOG(L"message %u from another process", message);
                Toolkit::CMessageLoop::Instance().PostTask([relay] { relay->Deliver(); });
            },
            &socketWhy))
        LOG(L"no messages from other processes: %ls", Utils::FromUtf8(socketWhy).c_str());

    // A stop signal during the window's initialisation (its start-up prompts
    // run there) ends their loops; the prompt then counts as closed, so
    // nothing is started, and the run ends in order below. The session is
    // being made on this thread meanwhile, so this handler does not touch it.
    Platform::SetStopHandler([](int) { Toolkit::CMessageLoop::Instance().PostQuit(); });
    // Created hidden and shown by the modal run once centred, so it never
    // appears first at the default place.
    if (m_Window->Create(0, L"Lumora", Toolkit::WS_OVERLAPPEDWINDOW, 0) == 0) {
        Platform::SetStopHandler(nullptr);
        std::fputs("lumora-setup: the installer window could not be created.\n", stderr);
        m_Messages.Stop();
        m_Relay->window = nullptr;
        return 1;
    }
    if (m_Relay->pending) m_Relay->Deliver();
    m_Window->CenterWindow();
    // A stop signal ends the run on any page: the pipeline starts nothing
    // more at once and every modal loop (a prompt's too) ends; the children
    // are stopped below, on this thread.
    CInstallSession* session = m_Window->GetSession();
    Platform::SetStopHandler([session](int) {
        if (session) session->RequestCancel();
        Toolkit::CMessageLoop::Instance().PostQuit();
    });
    m_Window->ShowModal();
    m_Messages.Stop();
    // A relay task still queued finds no window.
    m_Relay->window = nullptr;
    Platform::SetStopHandler(nullptr);
    if (const int signal = Platform::StopSignalReceived()) {
        const InstallStage stage = session ? session->Cancel() : InstallStage::Idle;
        std::fprintf(
            stderr, "lumora-setup: %s\n",
            InterruptionSentence(signal, stage, session ? session->InstallPath() : L"").c_str());
        return InterruptedStatus(signal);
    }
    return 0;
}

void WindowFrontEnd::DestroyWindowObject() {
    m_Relay->window = nullptr;
    m_Window.reset();
}
