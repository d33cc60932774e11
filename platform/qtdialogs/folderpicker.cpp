#include "platform/qtdialogs/folderpicker.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "platform/os/binaryfile.h"
#include "platform/os/foldersearch.h"
#include "platform/os/userfolders.h"
#include "platform/qt/widgettext.h"
#include "platform/text/text.h"

namespace tavrel {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

}  // namespace

FolderPicker::FolderPicker(QWidget* owner, const QString& title, const std::string& folder)
    : QDialog(owner), tree_(new QTreeWidget(this)) {
    setWindowTitle(title);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setUniformRowHeights(true);
    // Long names scroll sideways instead of being cut.
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(buttons);
    resize(380, 440);

    connect(buttons, &QDialogButtonBox::accepted, this, &FolderPicker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderPicker::reject);
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });

    // The home folder first, as the place most music lives, then the whole file system.
    // A home that is the root itself, or no folder, adds nothing to the root's entry.
    if (const std::string home = HomeFolder(); !home.empty() && home != "/" && DirectoryExists(home))
        AddFolder(nullptr, home, DecodeText(home));
    AddFolder(nullptr, "/", QStringLiteral("/"));
    if (!SelectFolder(folder)) tree_->setCurrentItem(nullptr);
    UpdateOk();
}

std::string FolderPicker::FolderOf(const QTreeWidgetItem* item) {
    if (!item) return std::string();
    const QByteArray path = item->data(0, kPathRole).toByteArray();
    return std::string(path.constData(), static_cast<std::size_t>(path.size()));
}

std::string FolderPicker::SelectedFolder() const { return FolderOf(tree_->currentItem()); }

QTreeWidgetItem* FolderPicker::AddFolder(QTreeWidgetItem* parent, const std::string& path, const QString& shown) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, shown);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    item->setData(0, kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    // Whether it holds folders is known once it is opened.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void FolderPicker::Fill(QTreeWidgetItem* item) {
    if (item->data(0, kFilledRole).toBool()) return;
    item->setData(0, kFilledRole, true);
    const std::string path = FolderOf(item);
    std::vector<std::string> names;
    FolderSearch search;
    if (search.Open(path, "*")) {
        FolderEntry entry;
        while (search.Next(entry)) {
            // Hidden folders stay hidden, as in the desktop's own dialogs.
            if (entry.isDirectory && !entry.name.starts_with('.')) names.push_back(entry.name);
        }
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QString, std::string>> sorted;
    sorted.reserve(names.size());
    for (std::string& name : names) sorted.emplace_back(DecodeText(name), std::move(name));
    std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    // A folder already added on the way to the selected one stays where it is.
    for (const auto& [shown, name] : sorted)
        if (!Child(item, name)) AddFolder(item, JoinFolderPath(path, name), shown);
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

QTreeWidgetItem* FolderPicker::Child(QTreeWidgetItem* item, const std::string& name) {
    const std::string path = JoinFolderPath(FolderOf(item), name);
    for (int i = 0; i < item->childCount(); ++i)
        if (FolderOf(item->child(i)) == path) return item->child(i);
    return nullptr;
}

bool FolderPicker::SelectFolder(const std::string& folder) {
    if (!folder.starts_with('/') || !DirectoryExists(folder)) return false;
    std::string path = folder;
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    // Below the home folder when it is there, else below the file system's root.
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount() && !item; ++i) {
        const std::string top = FolderOf(tree_->topLevelItem(i));
        if (path == top || (top != "/" && path.starts_with(top + '/')) || top == "/") item = tree_->topLevelItem(i);
    }
    if (!item) return false;
    std::string rest = path.substr(std::min(path.size(), FolderOf(item).size()));
    while (!rest.empty()) {
        if (rest.front() == '/') {
            rest.erase(0, 1);
            continue;
        }
        const std::string name = rest.substr(0, rest.find('/'));
        rest.erase(0, name.size());
        Fill(item);
        QTreeWidgetItem* child = Child(item, name);
        // A hidden folder on the way is shown, so that the folder asked for can be.
        if (!child) child = AddFolder(item, JoinFolderPath(FolderOf(item), name), DecodeText(name));
        item->setExpanded(true);
        item = child;
    }
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
    return true;
}

void FolderPicker::UpdateOk() { ok_->setEnabled(tree_->currentItem() != nullptr); }

void FolderPicker::accept() {
    // Only a real folder can be chosen: one that went away meanwhile cannot.
    if (!DirectoryExists(SelectedFolder())) return;
    QDialog::accept();
}

}  // namespace tavrel
