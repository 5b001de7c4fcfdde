// What the commands need of the program's windows. The windows sit above
// this layer, so, as with the UI host, the layer owns the interface and the
// main window implements it; tests implement it with plain records.
#pragma once

#include "commands/DataCommands.h"
#include "datafile/MemArea.h"

#include <optional>
#include <string>

// The settings dialogs are modal: the project settings sheet stores its pages
// into the project when applied, the global settings dialog its settings on OK.
enum class ProgramWindow { Log, Project, About, ProjectSettings, GlobalSettings };
enum class WindowArrangement { Cascade, TileHorizontal, TileVertical };

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // A new memory view on the image, which it takes over: read-back results,
    // generated data and data files (fileName: the file it was read from).
    virtual void openMemoryView(MemAreaPtr image, const std::string& title, const std::string& fileName) = 0;
    virtual bool anyMemoryView() const = 0;
    // The data window's document: the topmost memory view when it shows a
    // memory image.
    virtual std::optional<DataDocument> dataWindow() const = 0;
    // Gives the view of document.image a command's changes of the document
    // (file name, title, contents), if that view is still open.
    virtual void updateDataWindow(const DataDocument& document) = 0;
    // The project's byte order and GUI mode reach every memory view, and the
    // project window redraws.
    virtual void refreshViews() = 0;
    // The project or the connection changed: the caption and the project
    // window show it.
    virtual void showProjectState() = 0;

    // Shows the window (opening it when it is not open) and activates it.
    virtual void showWindow(ProgramWindow window) = 0;
    virtual void arrangeWindows(WindowArrangement arrangement) = 0;
    // Opens a document (a user guide) in the desktop's viewer; false when that failed.
    virtual bool openDocument(const std::string& path) = 0;
    // Closes the main window, which ends the program.
    virtual void closeProgram() = 0;
};
