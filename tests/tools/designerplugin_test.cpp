// The Designer plugin offers both components in the widget box group "追加" and creates them.
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QTreeView>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

TEST(DesignerPlugin, OffersBothComponentsInTheirGroupAndCreatesThem) {
    QPluginLoader loader(QStringLiteral(TAVREL_DESIGNER_PLUGIN));
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(instance);
    ASSERT_NE(collection, nullptr);
    const auto widgets = collection->customWidgets();
    ASSERT_EQ(widgets.size(), 2);

    struct Expected {
        QString name, header;
    };
    const Expected expected[] = {{u"tavrel::TTreeViewDirectory"_s, u"foldertree/treeviewdirectory.h"_s},
                                 {u"tavrel::TListViewEx"_s, u"filelist/listviewex.h"_s}};
    for (int i = 0; i < 2; ++i) {
        QDesignerCustomWidgetInterface* widget = widgets[i];
        EXPECT_EQ(widget->name(), expected[i].name);
        EXPECT_EQ(widget->includeFile(), expected[i].header);
        EXPECT_EQ(widget->group(), QStringLiteral("追加"));
        EXPECT_FALSE(widget->isContainer());
        EXPECT_TRUE(widget->domXml().contains(QStringLiteral("class=\"%1\"").arg(expected[i].name)));
        EXPECT_FALSE(widget->toolTip().isEmpty());

        QWidget parent;
        QWidget* created = widget->createWidget(&parent);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->parentWidget(), &parent);
        EXPECT_EQ(QString::fromLatin1(created->metaObject()->className()), expected[i].name);
        EXPECT_TRUE(created->inherits("QTreeView"));
    }

    // The tree's published properties, as Designer's property editor sees them.
    QWidget parent;
    QWidget* tree = widgets[0]->createWidget(&parent);
    for (const char* name : {"_DirectoryName", "_IndexImage", "_IndexSelected", "_Update", "_Interrupt", "_ParentNode"})
        EXPECT_GE(tree->metaObject()->indexOfProperty(name), 0) << name;
    EXPECT_EQ(tree->property("_IndexImage").toInt(), 0);
    EXPECT_TRUE(tree->setProperty("_Interrupt", true));
    EXPECT_TRUE(tree->property("_Interrupt").toBool());
    EXPECT_TRUE(tree->setProperty("_DirectoryName", QStringLiteral("/音楽/")));
    EXPECT_EQ(tree->property("_DirectoryName").toString(), QStringLiteral("/音楽"));
}

}  // namespace
