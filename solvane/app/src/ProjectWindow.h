// The project window: the rows of the open project in a two-column list,
// rebuilt by a 125 ms timer whenever the project asked for a refresh.
#pragma once

#include "project/ProjectRows.h"

#include <QMdiSubWindow>

#include <functional>

class QTreeWidget;

class ProjectWindow final : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit ProjectWindow(std::function<ProjectTargetState()> targetState, QWidget* parent = nullptr);

    void requestRefresh() { pending_ = true; }
    // Rebuilds the rows when a refresh was requested.
    void refresh();
    QTreeWidget* list() const { return list_; }
    // The width at which the widest fixed names and values show whole.
    int fittingWidth() const;

private:
    std::function<ProjectTargetState()> targetState_;
    QTreeWidget* list_;
    bool pending_ = true;
};
