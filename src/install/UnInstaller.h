#pragma once
// The previous-version uninstaller runner: starts the copy of the old
// uninstaller as a hidden child, reads its console lines to the end of its
// output and reports 5002..5005.
//
// Command line: "\"<path>\" /S -adminact=<bool> -authorizationact=<bool>
// -console=show _?=\"<home folder>\"", the folder last, quoted by the
// command-line rules so that it reaches the uninstaller as one argument; the
// copy's path reaches it apart from the arguments, as its argv[0].
// Lines understood: Progress=, Error=, State=, Encode= (UTF8, anything else
// the locale's codeset).
#include <string>

#include "install/ChildRunner.h"

class CUnInstaller : public CChildRunner {
public:
    CUnInstaller(const StatusCallback& callback, const std::wstring& uninstallerPath,
                 const std::wstring& homeFolder);
    ~CUnInstaller() override;

    std::wstring ProgramPath() const override { return m_UninstallerPath; }
    // The arguments with the two account facts asked anew.
    std::wstring BuildArguments() const override;
    // The arguments, and the whole command line, for given account facts.
    std::wstring BuildArguments(bool adminAccount, bool elevated) const;
    using CChildRunner::BuildCommandLine;
    std::wstring BuildCommandLine(bool adminAccount, bool elevated) const;

    // The worker's body.
    void Run() override;

private:
    std::wstring m_UninstallerPath;
    std::wstring m_HomeFolder;
};
