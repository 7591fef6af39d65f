#pragma once

#include "base/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace padwright {

// The real boxes and dialogs, modal to their owner window. This file's .cpp is the only place
// that uses Qt's message box, input box and file dialogs; the layout options dialog is
// LayoutOptionsForm.
class QtDialogs final : public Dialogs
{
public:
    explicit QtDialogs(QWidget* owner = nullptr);
    void setOwner(QWidget* owner);

    BoxAnswer messageBox(std::string_view text, std::string_view title, BoxStyle style) override;
    std::optional<std::string>
    inputBox(std::string_view prompt, std::string_view title, std::string_view defaultAnswer) override;
    std::vector<std::string>
    openFiles(std::string_view title, std::string_view filter, bool multiple) override;
    std::string chooseFolder(std::string_view title, std::string_view startFolder) override;
    void openFolderInShell(std::string_view folder) override;
    std::string
    saveFile(std::string_view title, std::string_view filter, std::string_view suggested) override;
    std::optional<LayoutChoice> layoutOptions(const LayoutChoice& current,
                                              const LayoutCheck& check,
                                              const std::string& previewFile) override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace padwright
