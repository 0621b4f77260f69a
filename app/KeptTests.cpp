/*
 * Offers, at start, each Dauertest file a crash or a killed process left unfinished, except those
 * the overview continues itself. A yes opens a Dauertest window that writes on into the file. A
 * no, or a window that fails to open, dismisses the file so that it is not offered again.
 */
#include "KeptTests.h"

#include <memory>

#include "ContinuousTestForm.h"
#include "SeriesKeeping.h"
#include "user_files.h"
#include "vcl.h"

void OfferUnfinishedTests(int port) {
    os::UserFiles& files = os::SystemUserFiles();
    std::string folder;
    try {
        // A state folder that cannot be had throws os::FileError; then there is nothing kept to
        // offer.
        folder = files.StateFolder();
    } catch (const os::FileError&) {
        return;  // no folder, nothing kept
    }
    TApplication& application = TApplication::Instance();
    for (const UnfinishedFile& file : SeriesKeeping::FindUnfinished(files, folder)) {
        // The overview continues its own when it opens.
        if (file.by == KeptBy::Overview) continue;
        // A file without an address is named in the question as "ein Gerät".
        const std::string address = file.address.empty() ? "ein Gerät" : file.address;
        if (!application.Confirm("Dauertest für " + address + " fortsetzen?")) {
            SeriesKeeping::Dismiss(files, file.path);
            continue;
        }
        try {
            application.ShowForm(
                std::make_unique<TContinuousTestForm>(file.address, port, file.path));
        } catch (const std::exception& error) {
            // Not asked again: it cannot be continued as it is.
            SeriesKeeping::Dismiss(files, file.path);
            application.ShowException(error);
        }
    }
}
