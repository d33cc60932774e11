#include "tools/designer-plugin/tavrelwidgets.h"

#include <QIcon>

#include "filelist/listviewex.h"
#include "foldertree/treeviewdirectory.h"

namespace tavrel {

ComponentDescription::ComponentDescription(QString className, QString header, QString toolTip, QString objectName,
                                           Factory create, QObject* parent)
    : QObject(parent),
      className_(std::move(className)),
      header_(std::move(header)),
      toolTip_(std::move(toolTip)),
      objectName_(std::move(objectName)),
      create_(std::move(create)) {}

// The palette page both components share.
QString ComponentDescription::group() const { return QStringLiteral("追加"); }

QIcon ComponentDescription::icon() const { return QIcon(); }

QString ComponentDescription::domXml() const {
    return QStringLiteral(
               "<ui language=\"c++\">\n"
               " <widget class=\"%1\" name=\"%2\">\n"
               "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>200</width><height>240</height></rect>"
               "</property>\n"
               " </widget>\n"
               " <customwidgets><customwidget><class>%1</class><extends>QTreeView</extends>"
               "<header>%3</header></customwidget></customwidgets>\n"
               "</ui>\n")
        .arg(className_, objectName_, header_);
}

TavrelWidgets::TavrelWidgets(QObject* parent) : QObject(parent) {
    widgets_.append(new ComponentDescription(
        QStringLiteral("tavrel::TTreeViewDirectory"), QStringLiteral("foldertree/treeviewdirectory.h"),
        QStringLiteral("フォルダツリー: ルートフォルダ以下のすべてのフォルダ"), QStringLiteral("treeViewDirectory"),
        [](QWidget* owner) { return new TTreeViewDirectory(owner); }, this));
    widgets_.append(new ComponentDescription(
        QStringLiteral("tavrel::TListViewEx"), QStringLiteral("filelist/listviewex.h"),
        QStringLiteral("列見出しのクリックで並べ替える表"), QStringLiteral("listViewEx"),
        [](QWidget* owner) { return new TListViewEx(owner); }, this));
}

}  // namespace tavrel
