#pragma once

#include "core/RunState.h"

#include <QTemporaryDir>

#include <memory>

namespace vendrel::test {

// A fresh program folder with its own run state for one test; the previous
// run state comes back when it ends.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();

    QString path() const; // ends in "/"
    QString file(const QString& name) const { return path() + name; }
    RunState& state() { return runState(); }
    // Reads a text file of the folder (empty when missing).
    QString readText(const QString& name) const;
    // Writes install.ini and reloads the installation settings.
    void writeInstallIni(const QString& content);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RunState> m_previous;
};

// The install.ini files that decide the online result features: none at all
// (the features are there), switched on, switched off.
struct ResultFeaturesInstall
{
    const char* file; // nullptr: no install.ini
    bool on;
};
inline constexpr ResultFeaturesInstall kResultFeaturesInstalls[] = {
    {nullptr, true}, {"[Online]\nResultFeatures=1\n", true}, {"[Online]\nResultFeatures=0\n", false}};

// Puts install.ini with this content in the program folder, or takes it
// away for nullptr; the window opened next reads it.
void putInstallIni(const QString& programFolder, const char* content);

} // namespace vendrel::test
