/*
 * Drives one product's update behind the wizard. CheckProduct finds the Program Files folder and
 * chooses a primary and a secondary location. It then reads UPDATE.INI and each listed program's
 * version at the current location. Proceed arms a single-shot timer whose timeout calls RunUpdate,
 * which passes each application to the web component. The handlers set in connectEvents mark a
 * successful download on the current application, and UpdateApplications then unpacks it into the
 * folder whose suite was last read. For a DUDU suite the run repeats at the secondary location.
 * running_ and stopping_ gate navigation and let Stop end a pending or active run.
 */
#include "updater/ProductUpdater.h"

#include "updater/UnpackArchive.h"
#include "updater/VersionBlock.h"

#include "platform/Prompts.h"
#include "platform/format/Utf8.h"
#include "platform/fs/Folders.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tavro::updater {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An empty folder becomes "/", because a separator is appended whenever the last character is not
// one.
std::string withSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An empty path is never a folder and is not looked up.
bool isFolder(const std::string& path) { return !path.empty() && QFileInfo(q(path)).isDir(); }

// The program file of an application: EXE + ".EXE" as the suite names it (in
// any letter case), else the program of that name without the extension, as
// our Linux programs are installed.
std::string programFile(const std::string& folder, const std::string& exe)
{
    const std::string windowsName = fileInFolder(folder, exe + ".EXE");
    // An empty EXE returns the ".EXE" name at once, since the bare name would be the folder
    // itself. When neither file exists, the ".EXE" name is returned so that the warning names it.
    if (QFileInfo::exists(q(windowsName)) || exe.empty()) return windowsName;
    const std::string bare = fileInFolder(folder, exe);
    // isFile, not exists, so that a folder bearing the bare name is not taken for the program.
    return QFileInfo(q(bare)).isFile() ? bare : windowsName;
}

}  // namespace

bool sameFolder(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    auto normal = [](const std::string& path) {
        std::error_code error;
        // If absolute fails, the raw path is used; weakly_canonical resolves links in the existing
        // part, and on failure lexical cleanup alone is used.
        fs::path absolute = fs::absolute(path, error);
        if (error) absolute = fs::path(path);
        fs::path canonical = fs::weakly_canonical(absolute, error);
        if (error) canonical = absolute.lexically_normal();
        // Trailing separators are stripped, but a lone "/" is kept, so "/opt/x/" and "/opt/x"
        // compare equal.
        std::string text = canonical.string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        return text;
    };
    return normal(a) == normal(b);
}

std::vector<std::string> logLines(const std::vector<std::string>& texts)
{
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        // Splits only on "\r\n". For example, "a\r\nb" gives "a" and "b". A text ending in "\r\n"
        // adds an empty last line, and an empty text adds one empty line.
        std::size_t from = 0;
        for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
            lines.push_back(text.substr(from, at - from));
        lines.push_back(text.substr(from));
    }
    return lines;
}

ProductUpdater::ProductUpdater(Options options) : options_(std::move(options))
{
    // The own folder and the site address are made to end in '/' because later paths are built by
    // plain concatenation, such as site + URL + ".htm".
    if (options_.ownFolder.empty()) options_.ownFolder = programFolder();
    options_.ownFolder = withSeparator(options_.ownFolder);
    if (options_.settings.SiteAddress.empty() || options_.settings.SiteAddress.back() != '/')
        options_.settings.SiteAddress += '/';

    wu_.TagInfo = {.Author = "qvAuthor", .Email = "qvEmail", .ClientFileName = "qvClientSideName",
                   .Download = "qvDownload", .ProductName = "qvProduct", .Redirection = "qvRedirection",
                   .RunParameters = "qvRunParameters", .Version = "qvVersion", .Digest = "qvSHA256",
                   .Signature = "qvSignature"};
    wu_.ProductInfo.VersionFormat = vfString;
    wu_.Options = {uoOverwrite};
    wu_.InfoCaption = {.OkButton = "&Ok", .CancelButton = "&Cancelar",
                       .CheckForUpdate = "&Revisar actualizaciones futuras"};
    wu_.HTTPPort = 80;
    wu_.PublicKey = options_.settings.PublicKey;
    connectEvents();

    // Single-shot, so each Proceed leads to at most one RunUpdate after runDelayMs.
    timer_.setSingleShot(true);
    timer_.setInterval(options_.runDelayMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { RunUpdate(); });
}

// Aborts any transfer first, since the component's handlers capture this object.
ProductUpdater::~ProductUpdater() { wu_.AbortTransfer(); }

void ProductUpdater::log(const std::string& text)
{
    if (OnLog) OnLog(text);
}

void ProductUpdater::setRunning(bool running)
{
    // Reports only changes, so OnRunning never receives the same value twice in a row.
    if (running_ == running) return;
    running_ = running;
    if (OnRunning) OnRunning(running);
}

SuiteApplication* ProductUpdater::currentApp()
{
    // currentApp_ is 1-based and 0 means none. Any value outside 1..size gives null, including one
    // left stale after ReadSuite shrinks apps_, so the handlers cope with events outside a run.
    return currentApp_ >= 1 && currentApp_ <= apps_.size() ? &apps_[currentApp_ - 1] : nullptr;
}

SelfReplacement ProductUpdater::CheckSelfReplacement()
{
    const std::string own = options_.ownFolder;
    // Only a regular file named UPDATE1.EXE starts the replacement; without it nothing else is
    // checked.
    if (!QFileInfo(q(fileInFolder(own, "UPDATE1.EXE"))).isFile()) return SelfReplacement::None;
    // Ending without running the script would leave the updater unable ever
    // to run again, so it ends only once the script is really running.
    const std::string script = fileInFolder(own, "ACT.BAT");
    std::error_code error;
    if (!std::filesystem::is_regular_file(script, error)) {
        log("\r\nSe encontró una nueva versión del actualizador, pero no el archivo:\r\n" + script +
            "\r\nEl actualizador no se reemplazó y continúa.");
        return SelfReplacement::ScriptMissing;
    }
    // The script runs as an argument of the interpreter, never as a command line.
    if (!QProcess::startDetached(q(options_.shell), {q(script)}, q(own))) {
        log("\r\nNo se pudo ejecutar el archivo:\r\n" + script + "\r\nEl actualizador no se reemplazó y continúa.");
        return SelfReplacement::StartFailed;
    }
    return SelfReplacement::Started;
}

void ProductUpdater::ShowWizardPage(int page)
{
    page_ = page;
    if (OnShowPage) OnShowPage(page);
}

void ProductUpdater::Skip()
{
    if (running_) return;
    // From pgUpdateQuor or earlier it goes to pgCheckTavro, and from later pages to pgDone. For
    // example, page 1 goes to 2 and page 3 goes to 4.
    ShowWizardPage(page_ > pgUpdateQuor ? pgDone : pgCheckTavro);
}

void ProductUpdater::Previous(int page)
{
    if (running_) return;
    ShowWizardPage(page);
}

void ProductUpdater::CheckProduct(int product)
{
    // Ignored while a run is pending or active, or when the Tag falls outside kProducts (0 is
    // Quor, 1 is Tavro).
    if (running_ || product < 0 || product >= static_cast<int>(kProducts.size())) return;
    product_ = product;
    if (OnClearLog) OnClearLog();
    log(std::string("Comprobando archivos de ") + kProducts[product_].name);
    if (!LocateSpecialFolders()) return;
    FindProductLocations();
    // On success it shows the page after the current one; a suite that cannot be used skips ahead
    // as Skip does.
    if (ReadSuite())
        ShowWizardPage(page_ + 1);
    else
        Skip();
}

bool ProductUpdater::LocateSpecialFolders()
{
    // A non-empty TAVRO_PROGRAM_FILES overrides the setting; an empty one counts as unset.
    const char* overridden = std::getenv(kProgramFilesVariable);
    const std::string folder = overridden && *overridden ? overridden : options_.settings.ProgramFiles;
    if (!isFolder(folder)) {
        // Returning false leaves CheckProduct on the current page with the log already cleared.
        prompts().message("No se pudo ubicar al folder Archivo de Programas.", "", MessageKind::Error, mbOK);
        return false;
    }
    programFiles_ = withSeparator(folder);
    return true;
}

void ProductUpdater::FindProductLocations()
{
    const Product& product = kProducts[product_];
    log(std::string("Iniciando búsqueda de directorios para ") + product.name + "...");
    secondary_.clear();
    const std::string own = options_.ownFolder;
    const std::string candidate = programFiles_ + "Korvena/" + product.installFolder;
    // When the updater runs from the product's install folder, that folder is the only location.
    // Otherwise the updater's folder becomes secondary, and the install folder is primary only if
    // it exists.
    if (!sameFolder(own, candidate)) {
        secondary_ = own;
        primary_ = isFolder(candidate) ? candidate : std::string();
    } else {
        primary_ = own;
    }
    log(primary_.empty() ? "\r\nNo se encontró el directorio de la aplicación."
                         : "\r\nEl directorio de la aplicación es:\r\n" + primary_);
    log(secondary_.empty() ? "\r\nNo se encontró un directorio secundario."
                           : "\r\nEl directorio secundario es:\r\n" + secondary_);
    // current_ is never empty: either branch sets one location to the updater's own folder, which
    // ends in '/'.
    current_ = primary_.empty() ? secondary_ : primary_;
}

bool ProductUpdater::ReadSuite()
{
    const std::string name = kProducts[product_].name;
    // Reset first so that a failed read leaves dudu_ false, which rules out RunUpdate's secondary
    // pass.
    dudu_ = false;
    log("\r\nBuscando información de la Suite en la ubicación:\r\n" + current_);
    const std::string path = fileInFolder(current_, "UPDATE.INI");
    const IniFile ini(path);
    apps_.clear();
    // Each value is cut by utf8Left: the suite to 20, and the application fields to 30, 30, 11 and
    // 11.
    suite_ = utf8Left(ini.readString("Principal", "Suite", ""), 20);
    if (suite_.empty()) {
        log("\r\nError 004: No se encontró una Suite.\r\n" + path);
        return false;
    }
    dudu_ = suite_.find("DUDU") != std::string::npos;
    log("\r\nSe encontró información de la Suite " + suite_);
    // A substring test: a suite named "Quor DUDU" passes for Quor and also sets dudu_.
    if (suite_.find(name) == std::string::npos) {
        log("\r\nError 006: No se encontró una Suite para " + name + ".\r\n" + path);
        return false;
    }

    const int declared = ini.readInteger("Principal", "Apps", 0);
    // Apps is clamped to 0..kMaxApplications. For example, 14 reads App1..App10 and logs the cut,
    // and -3 reads none without that message. Zero applications still returns true.
    const int count = std::clamp(declared, 0, static_cast<int>(kMaxApplications));
    if (declared > count)
        log("\r\nLa Suite declara " + std::to_string(declared) + " aplicaciones; se leerán las primeras " +
            std::to_string(count) + ".");
    if (count == 0)
        log("\r\nError 005: No se encontró ninguna aplicación en la Suite.\r\n" + path);
    else
        log("\r\nLa Suite contiene información de " + std::to_string(count) + " aplicaciones.");
    apps_.resize(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        SuiteApplication& app = apps_[static_cast<std::size_t>(n - 1)];
        const std::string section = "App" + std::to_string(n);
        app.Nombre = utf8Left(ini.readString(section, "Nombre", ""), 30);
        app.URL = utf8Left(ini.readString(section, "URL", ""), 30);
        app.EXE = utf8Left(ini.readString(section, "EXE", ""), 11);
        app.ZIP = utf8Left(ini.readString(section, "ZIP", ""), 11);
        // Versions are read from current_, so the secondary pass rereads them there.
        app.InstalledVersion = ReadExeVersion(app);
        const std::string head = "Aplicación " + std::to_string(n) + ": " + app.Nombre + " (" + app.EXE + ".EXE) versión";
        log(app.InstalledVersion.empty() ? head + " no encontrada." : head + " " + app.InstalledVersion);
    }
    // Unpacking goes into the location whose suite was read last, so each pass unpacks into its
    // own folder.
    unzipFolder_ = current_;
    return true;
}

std::string ProductUpdater::ReadExeVersion(SuiteApplication& app)
{
    const std::string path = programFile(current_, app.EXE);
    const std::optional<std::string> version = productVersionOfFile(path);
    if (!version) {
        log("\r\nAdvertencia 003: No se pudo leer info del archivo:\r\n" + path + "\r\n");
        return {};
    }
    // An empty result makes UpdateApplications skip the application.
    return installedVersion(*version);
}

bool ProductUpdater::Proceed()
{
    if (running_) return false;
    // Cleared before the run, so an earlier Stop does not cancel this one.
    stopping_ = false;
    setRunning(true);
    log("\r\nVerificando conexión...\r\nBuscando en el sitio " + options_.settings.SiteAddress);
    timer_.start();
    return true;
}

void ProductUpdater::RunUpdate()
{
    // Stopping the timer also covers a direct call from a test. Nothing happens unless Proceed
    // started a run that Stop has not ended.
    timer_.stop();
    if (!running_ || stopping_) return;
    UpdateApplications();
    // The second pass runs only for a DUDU suite whose secondary location differs from the one
    // just updated. If ReadSuite fails there, the pass is skipped.
    if (!stopping_ && dudu_ && !secondary_.empty() && !sameFolder(secondary_, current_)) {
        log("\r\nProcediendo con ubicación secundaria.");
        current_ = secondary_;
        if (ReadSuite()) UpdateApplications();
    }
    // A stopped run ends without the final log line or a page change.
    if (stopping_) {
        setRunning(false);
        return;
    }
    log("\r\nProceso terminado.");
    setRunning(false);
    Skip();
}

void ProductUpdater::UpdateApplications()
{
    wu_.TargetFolder = current_;
    for (std::size_t n = 1; n <= apps_.size() && !stopping_; ++n) {
        currentApp_ = n;
        SuiteApplication& app = apps_[n - 1];
        // The page address is the site + URL + ".htm"; for example, URL "quor" gives
        // <site>quor.htm.
        wu_.ProductInfo.SetProductUrl(options_.settings.SiteAddress + app.URL + ".htm");
        wu_.ProductInfo.Version = app.InstalledVersion;
        if (app.InstalledVersion.empty()) continue;
        // Only a download of this run is unpacked.
        app.Unpack = false;
        // Cleared per application, so each application logs a given failure cause once.
        lastReason_.clear();
        // Its events reach the handlers in connectEvents, which set Unpack on currentApp() after a
        // successful download.
        wu_.RunUpdateCheck();
        if (app.Unpack && !stopping_) UnpackApplication(app);
    }
    currentApp_ = 0;
    // A maximum of -1 keeps the bar's maximum and resets its position.
    if (OnProgress) OnProgress(-1, 0);
    log("\r\nProceso de actualización terminado para la ubicación " + current_);
}

void ProductUpdater::UnpackApplication(SuiteApplication& app)
{
    const std::string name = fileNamePart(app.DownloadedPath);
    log("Desempaquetando " + name + "... Por favor espere.");
    const UnpackResult result = unpackArchive(app.DownloadedPath, unzipFolder_);
    // Every refused entry is logged; entries that unpacked stay written even when others failed.
    for (const UnpackedEntry& entry : result.entries) {
        if (entry.ok()) continue;
        log("Ocurrió un error desempaquetando actualizaciones...");
        log(entry.name + ": " + entry.message);
    }
    if (result.succeeded()) {
        log(name + " desempaquetado correctamente.");
        return;
    }
    log("Ocurrio un error mientras desempaquetaba " + name + "... Intente manualmente.");
    if (!result.error.empty()) log(result.error);
    // An archive that did not unpack whole may hold what was refused: it is
    // never handed to another program, only kept where it was downloaded.
    log("El archivo no se abrió; se conservó en:\r\n" + app.DownloadedPath);
}

void ProductUpdater::AbortTransfer() { wu_.AbortTransfer(); }

void ProductUpdater::Stop()
{
    // Set first, so the application loop and RunUpdate's checks see it once the abort returns.
    stopping_ = true;
    wu_.AbortTransfer();
    // A run that the timer has not started yet never starts.
    if (timer_.isActive()) {
        timer_.stop();
        setRunning(false);
    }
}

void ProductUpdater::connectEvents()
{
    auto nombre = [this] {
        const SuiteApplication* app = currentApp();
        // Empty when no application is current.
        return app ? app->Nombre : std::string();
    };
    wu_.OnBeforeGetInfo = [this, nombre](TWebUpdate&) {
        log("\r\nBuscando actualizaciones para " + nombre() + "...");
    };
    wu_.OnNoUpdateFound = [this, nombre](TWebUpdate&) {
        log("Tiene la versión actual de \"" + nombre() + "\".");
    };
    wu_.OnUpdateAvailable = [this, nombre](TWebUpdate&, const std::string& actual, const std::string& available,
                                           bool& canUpdate) {
        log(nombre() + ": se actualizará la versión " + actual + " por la versión disponible " + available);
        // Every newer version is accepted, and no information dialog is shown.
        canUpdate = true;
    };
    wu_.OnBeforeShowInfo = [](TWebUpdate&, bool& showInfo, bool&) { showInfo = false; };
    wu_.OnClientFileExists = [this](TWebUpdate&, std::string& fileName, bool& overwrite) {
        log("Se reemplazará el archivo " + fileName + ".");
        overwrite = true;
    };
    wu_.OnBeforeDownload = [this](TWebUpdate&, const std::string&) {
        // Cleared at the start of a download, so a failed or aborted download leaves the
        // application unmarked.
        if (SuiteApplication* app = currentApp()) app->Unpack = false;
        if (OnAbortEnabled) OnAbortEnabled(true);
        log("Descargando archivo...");
    };
    wu_.OnDownload = [this](TWebUpdate&, std::int64_t total, std::int64_t downloaded) {
        if (OnProgress) OnProgress(total, downloaded);
    };
    wu_.OnAfterDownload = [this](TWebUpdate& wu, const std::string& fileName) {
        if (OnAbortEnabled) OnAbortEnabled(false);
        // Only a successful transfer marks the application. DownloadedFile is cut to 30 for
        // display, while DownloadedPath keeps the full path that is unpacked.
        if (!wu.TransferSucceeded()) return;
        const std::string name = fileNamePart(fileName);
        log("Descarga completada del archivo " + name + ".");
        if (SuiteApplication* app = currentApp()) {
            app->DownloadedFile = utf8Left(name, 30);
            app->DownloadedPath = fileName;
            app->Unpack = true;
        }
    };
    wu_.OnDownloadError = [this, nombre](TWebUpdate& wu) {
        log("No se pudo descargar información de la web para la aplicación " + nombre() + "...");
        // Why, once per cause: a page that cannot be fetched also lacks its values.
        if (!wu.LastError().empty() && wu.LastError() != lastReason_) {
            lastReason_ = wu.LastError();
            log(lastReason_);
        }
        if (OnAbortEnabled) OnAbortEnabled(false);
    };
}

}  // namespace tavro::updater
