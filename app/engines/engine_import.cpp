// The import of an external engine. macOS decides with its quarantine tools
// whether a file may run; Linux has no quarantine, so every chosen file goes
// through the same road: the permission tests, a look at what kind of file
// it is, and always the UCI probe, which alone shows that the file starts
// here and speaks UCI. Only a file that answered "uciok" is approved.
#include "app/engines/engine_import.h"

#include "app/bridge/request.h"
#include "app/engines/approved_engines.h"
#include "app/base/program_files.h"
#include "app/base/system_errors.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tavomac {

namespace fs = std::filesystem;

namespace {

#if defined(__x86_64__)
constexpr int ThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int ThisMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int ThisMachine = EM_386;
#elif defined(__arm__)
constexpr int ThisMachine = EM_ARM;
#else
#error "the ELF machine of this architecture is not listed"
#endif
constexpr unsigned char ThisClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char ThisByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char ThisByteOrder = ELFDATA2MSB;
#endif

// The probe-failure alert.
constexpr const char* NotAnEngineMessage = "Ce fichier ne répond pas comme moteur UCI";
constexpr const char* NotAnEngineText =
    "Le fichier a pu être ouvert, mais il n’a pas répondu à la commande UCI. Il n’a pas été ajouté à TavoSela.\n\n";
constexpr const char* NotLaunchedMessage = "Ce fichier ne peut pas être lancé";
constexpr const char* NotLaunchedText = "Linux a refusé de lancer ce fichier. Il n’a pas été ajouté à TavoSela.\n\n";
constexpr const char* RevealButton = "Afficher dans le dossier";
constexpr const char* CloseButton = "Fermer";

std::string lastComponent(const std::string& path) {
    return fs::path(path).filename().string();
}

void presentEngineOpenPanel(EnginesContext self, const std::string& title, const std::string& requestId,
                            const WebViewRef& requester);
void completeEngineImportPanel(EnginesContext self, const std::optional<std::vector<std::string>>& paths,
                               const std::string& requestId, const WindowRef& host);
void handleEngineImportProbeResult(EnginesContext self, const UciProbeResult& result, const std::string& file,
                                   const std::string& requestId, const WindowRef& host);
void replyEngineImportCancelled(EnginesContext self, const std::string& file, const std::string& requestId);
void replyEngineImport(EnginesContext self, const std::string& requestId, bool ok, const std::string& path,
                       const std::string& fileName, const std::string& error);

} // namespace

std::string othersCanReplaceText(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {}; // no file: the next check refuses it
    int error = 0;
    const fs::path folder = fs::path(normalizedEnginePath(file)).parent_path();
    switch (programFileWriters(info.st_mode, folder, error)) {
    case ProgramFileWriters::OwnerOnly:
        return {};
    case ProgramFileWriters::Group:
        return EngineGroupWritableText;
    case ProgramFileWriters::Others:
        return EngineWorldWritableText;
    case ProgramFileWriters::OpenFolder:
        return EngineOpenFolderText;
    case ProgramFileWriters::FolderUnknown:
        // A folder that cannot be examined is not known to be safe.
        return EngineFolderUnknownPrefix + systemErrorDescription(error);
    }
    return EngineFolderUnknownPrefix + systemErrorDescription(error);
}

bool isProgramForThisComputer(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a FIFO must not hold the thread
    if (fd < 0) return false;
    struct stat info {};
    unsigned char head[sizeof(Elf64_Ehdr)] = {};
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
    if (got < static_cast<ssize_t>(EI_NIDENT) + 4) return false;
    if (std::memcmp(head, ELFMAG, SELFMAG) != 0) return false;
    if (head[EI_CLASS] != ThisClass || head[EI_DATA] != ThisByteOrder) return false;
    // e_type and e_machine follow the identification, in the file's byte
    // order, which is ours.
    std::uint16_t type = 0, machine = 0;
    std::memcpy(&type, head + EI_NIDENT, 2);
    std::memcpy(&machine, head + EI_NIDENT + 2, 2);
    return (type == ET_EXEC || type == ET_DYN) && machine == ThisMachine;
}

UciProber& uciProber(EnginesContext self) {
    auto& engines = self.engines;
    if (!engines.prober)
        engines.prober = std::make_unique<UciProber>(self.app.services.processes, self.app.services.mainQueue,
                                                     engines.probeDeadline);
    return *engines.prober;
}

void probeUciEngineInBackground(EnginesContext self, const fs::path& executable,
                                std::function<void(EnginesContext, const UciProbeResult&)> completion) {
    // The result comes back on the main queue; an application that has gone
    // by then has nobody to tell.
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    uciProber(self).probeUciEngineInBackground(executable, [weak, self, completion = std::move(completion)](
                                                               const UciProbeResult& result) {
        if (auto host = weak.lock()) completion(self, result);
    });
}

// ---- The road of one import -----------------------------------------------

void handlePickEngine(EnginesContext self, const nlohmann::json& body, const WebViewRef& requester) {
    // Without a text "requestId" nothing happens; the empty text is accepted.
    const Request request(body, requester);
    if (!request.id()) return;
    const std::string panelTitle = request.stringOr("title", EngineImportDefaultTitle);
    const std::string requestId = *request.id();
    self.app.performOnMain([self, panelTitle, requestId, requester] {
        presentEngineOpenPanel(self, panelTitle, requestId, requester);
    });
}

namespace {

void presentEngineOpenPanel(EnginesContext self, const std::string& title, const std::string& requestId,
                            const WebViewRef& requester) {
    platform::OpenPanelSpec panel;
    panel.title = title;
    panel.message = EngineImportPanelMessage;
    panel.prompt = "Importer";
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    // Without any window the panel is application-modal.
    WindowRef host = self.app.hostWindow(requester);
    auto keep = self.app.sharedHost();
    self.app.services.dialogs.beginOpenPanel(
        panel, host, [keep, self, requestId, host](std::optional<std::vector<std::string>> paths) {
            completeEngineImportPanel(self, paths, requestId, host);
        });
}

void completeEngineImportPanel(EnginesContext self, const std::optional<std::vector<std::string>>& paths,
                               const std::string& requestId, const WindowRef& host) {
    // Cancelled, or no file.
    if (!paths || paths->empty() || (*paths)[0].empty()) {
        replyEngineImport(self, requestId, false, "", "", EngineImportCancelledText);
        return;
    }
    // The location exactly as the panel gave it: the tests, the probe and
    // the file manager all use it.
    const std::string file = (*paths)[0];
    const std::string fileName = lastComponent(file);
    // The current user may execute it.
    if (::access(file.c_str(), X_OK) != 0) {
        replyEngineImport(self, requestId, false, "", fileName, EngineNotExecutableText);
        return;
    }
    // Nobody else may change or replace it.
    if (auto refusal = othersCanReplaceText(file); !refusal.empty()) {
        replyEngineImport(self, requestId, false, "", fileName, refusal);
        return;
    }
    // A program for this computer.
    if (!isProgramForThisComputer(file)) {
        replyEngineImport(self, requestId, false, "", fileName, EngineNotAProgramText);
        return;
    }
    // The probe, for every file that passed the checks; it launches the
    // file, which is why the checks come first.
    probeUciEngineInBackground(self, file, [file, requestId, host](EnginesContext later, const UciProbeResult& result) {
        handleEngineImportProbeResult(later, result, file, requestId, host);
    });
}

void handleEngineImportProbeResult(EnginesContext self, const UciProbeResult& result, const std::string& file,
                                   const std::string& requestId, const WindowRef& host) {
    if (result.launched && result.uciokSeen) {
        auto approved = approveEngine(file);
        if (auto* path = std::get_if<std::string>(&approved))
            replyEngineImport(self, requestId, true, *path, lastComponent(*path), "");
        else
            replyEngineImport(self, requestId, false, "", lastComponent(file),
                              EngineApprovalFailedPrefix + std::get<AppError>(approved).description);
        return;
    }
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Warning;
    alert.messageText = result.launched ? NotAnEngineMessage : NotLaunchedMessage;
    alert.informativeText = std::string(result.launched ? NotAnEngineText : NotLaunchedText) + result.failureText;
    alert.buttons = {RevealButton, CloseButton};
    // Without a host, the main window (which may be absent).
    WindowRef sheetHost = host ? host : self.app.hostWindow(nullptr);
    auto keep = self.app.sharedHost();
    self.app.services.dialogs.beginAlertSheet(
        alert, sheetHost, [keep, self, file, requestId](const platform::AlertResponse& answer) {
            if (answer.button == 0) self.app.services.opener.revealInFileManager(file);
            replyEngineImportCancelled(self, file, requestId);
        });
}

void replyEngineImportCancelled(EnginesContext self, const std::string& file, const std::string& requestId) {
    // The page relies on this text, macOS or not.
    replyEngineImport(self, requestId, false, "", lastComponent(file), EngineImportAbandonedText);
}

void replyEngineImport(EnginesContext self, const std::string& requestId, bool ok, const std::string& path,
                       const std::string& fileName, const std::string& error) {
    const nlohmann::json reply = {
        {"requestId", requestId}, {"ok", ok}, {"path", path}, {"fileName", fileName}, {"text", ""}, {"error", error},
    };
    self.app.sendOpenResult(requestId, reply);
}

} // namespace

} // namespace tavomac
