#pragma once

#include <QString>

namespace kestrin {

// Where a start reads and saves its settings.
struct SettingsLocation {
    QString path;
    // The per-user folder that start-up creates when it is missing; empty when
    // the file lies in a folder the user named or started from.
    QString folderToCreate;
};

// Chooses, in this order: the file given on the command line; a Kestrin.cfg
// in the working directory, as programs started from a folder have always
// used; kestrin/Kestrin.cfg in the user's configuration folder (when there is
// none, the working directory's). Only chooses: how the file is opened is the
// settings file's business.
SettingsLocation ChooseSettingsLocation(const QString& configOption,
                                        const QString& workingDirectory,
                                        const QString& userConfigFolder);

}  // namespace kestrin
