// The project settings property sheet: the pages General, Target Interface,
// CPU, Flash and Production, each showing and editing its copy of a project
// section. The sheet is "changed" (Apply enabled) while the copies differ
// from the project; Apply and OK check the flash page and store every copy,
// Cancel leaves the project untouched.
#pragma once

#include "project/SettingsRules.h"

#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QTabWidget;
class SettingsPage;

class ProjectSettingsSheet final : public QDialog {
    Q_OBJECT
public:
    enum Page { General, TargetInterface, CPU, Flash, Production };

    explicit ProjectSettingsSheet(QWidget* parent = nullptr);

    // The pages' copies of the project sections.
    ProjectSettings& settings() { return settings_; }
    // A page edited its copy.
    void edited();
    bool isChanged() const;
    // Checks the flash page and stores every copy; false (error box, flash
    // page shown) when the check refuses.
    bool apply();
    void showPage(Page page);
    QTabWidget* tabs() const { return tabs_; }
    SettingsPage* page(Page page) const { return pages_[static_cast<size_t>(page)]; }

    void accept() override;

private:
    void pageShown(int index);
    // The flash choice as the check sees it; shows its refusal.
    bool flashAccepted();

    ProjectSettings settings_;
    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::vector<SettingsPage*> pages_;
    int shownPage_ = 0;
};

// A page of the sheet: shows the sheet's copies and writes its controls'
// values back into them.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(ProjectSettingsSheet& sheet) : sheet_(sheet) {}
    // Shows the copies (again: another page may have changed them).
    void load();

protected:
    virtual void show(const ProjectSettings& settings) = 0;
    ProjectSettings& settings() { return sheet_.settings(); }
    // Runs an edit of the copies unless the page is being filled, then tells the sheet.
    template <typename Edit>
    void edit(Edit change)
    {
        if (loading_)
            return;
        change(settings());
        sheet_.edited();
        load();
    }
    ProjectSettingsSheet& sheet_;

private:
    bool loading_ = false;
};
