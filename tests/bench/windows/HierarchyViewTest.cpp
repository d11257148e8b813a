#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>

#include "bench/windows/HierarchyForm.h"
#include "channels/core/Chn.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/net/ChnNet.h"
#include "channels/prt/ChnPrt.h"
#include "channels/serial/ChnCom.h"
#include "tests/bench/windows/GuiFixture.h"

namespace wirelab::test {
namespace {

struct HierarchyFixture : GuiFixture {
    QDialog* Open() {
        Find<QAction>("MenuDebChnHier")->trigger();
        auto* view = form->findChild<QDialog*>("FormChannelHierarchy");
        EXPECT_NE(view, nullptr);
        if (view != nullptr) {
            EXPECT_EQ(QApplication::activeModalWidget(), view);
        }
        return view;
    }
    // The labels of one box from slot 1 (the layer's class) up to the root.
    static QStringList Chain(QDialog* view, const char* box) {
        auto* group = view->findChild<QGroupBox*>(box);
        EXPECT_NE(group, nullptr) << box;
        QStringList chain;
        for (int slot = 1; group != nullptr && slot <= 5; ++slot) {
            auto* label = group->findChild<QLabel*>(QStringLiteral("LayerLabel%1").arg(slot));
            if (label == nullptr) break;
            chain << label->text();
        }
        return chain;
    }
    static QString Caption(QDialog* view) {
        return view->findChild<QLabel*>("LabelChannel")->text();
    }
    // The down arrow along the left edge is painted at x = 12.
    static bool ArrowPainted(QDialog* view) {
        const QImage image = view->grab().toImage();
        return image.pixelColor(12, 100) != view->palette().color(QPalette::Window);
    }
    void Close(QDialog* view) {
        Click(view->findChild<QAbstractButton*>("ButtonOk"));
        FreeClosedWindows();
        EXPECT_EQ(form->findChild<QDialog*>("FormChannelHierarchy"), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
};

TEST_F(HierarchyFixture, AnUninitialisedChannelAShowsOnlyTheMessageAndTheCaption) {
    QDialog* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Hierarchy of the Initialized Channel ");
    auto* message = view->findChild<QLabel*>("LabelChnNotInited");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "Channel not initialized");
    for (const char* name : {"GroupBoxLayerChn", "GroupBoxLayerPrt", "GroupBoxLayerMid",
                             "GroupBoxLayerHW", "LabelChnHier", "LabelClassHier", "Label2"}) {
        EXPECT_FALSE(view->findChild<QWidget*>(name)->isVisible()) << name;
    }
    EXPECT_EQ(Caption(view), "Application -> ChnCom");
    EXPECT_FALSE(ArrowPainted(view));
    Close(view);
}

TEST_F(HierarchyFixture, ChnPrtAndTheSimulatedLineShowTheirClassChains) {
    Choose("ComboBoxChn", "Chn");
    Choose("ComboBoxPrt", "ChnPrt");
    Choose("ComboBoxHW", "SimCom");
    Click("ButtonChnAInit");
    QDialog* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->findChild<QLabel*>("LabelChnNotInited")->isVisible());
    EXPECT_EQ(Chain(view, "GroupBoxLayerChn"), (QStringList{"tChn", "TChnVirt", kRootClassName}));
    EXPECT_EQ(Chain(view, "GroupBoxLayerPrt"),
              (QStringList{"tChnPrt", "TChnVirt", kRootClassName}));
    EXPECT_EQ(Chain(view, "GroupBoxLayerMid"), QStringList{"Not used"});
    EXPECT_EQ(Chain(view, "GroupBoxLayerHW"),
              (QStringList{"tChnMBox", "TChnVirt", kRootClassName}));
    EXPECT_EQ(Caption(view), "Application -> Chn -> ChnPrt -> SimCom");
    EXPECT_TRUE(ArrowPainted(view));
    // The view is a snapshot: it does not follow the stack.
    Tick(20);
    EXPECT_EQ(Chain(view, "GroupBoxLayerChn").first(), "tChn");
    Close(view);
}

TEST_F(HierarchyFixture, AModemStackShowsTheModemInTheMiddleBox) {
    Choose("ComboBoxPrt", "ChnPrt");
    Choose("ComboBoxMid", "ChnMod");
    Choose("ComboBoxHW", "SimCom");
    Click("ButtonChnAInit");
    QDialog* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Chain(view, "GroupBoxLayerChn"), QStringList{"Not used"});
    EXPECT_EQ(Chain(view, "GroupBoxLayerPrt").first(), "tChnPrt");
    EXPECT_EQ(Chain(view, "GroupBoxLayerMid"),
              (QStringList{"tChnMod2", "TChnVirt", kRootClassName}));
    EXPECT_EQ(Chain(view, "GroupBoxLayerHW").first(), "tChnMBox");
    EXPECT_EQ(Caption(view), "Application -> ChnPrt -> ChnMod2 -> SimCom");
    Close(view);
}

TEST_F(HierarchyFixture, TheDefaultComStackFillsOnlyTheHWBox) {
    Click("ButtonChnAInit");
    QDialog* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Chain(view, "GroupBoxLayerHW"), (QStringList{"tChnCom", "TChnVirt", kRootClassName}));
    for (const char* box : {"GroupBoxLayerChn", "GroupBoxLayerPrt", "GroupBoxLayerMid"}) {
        EXPECT_EQ(Chain(view, box), QStringList{"Not used"}) << box;
    }
    QTest::keyClick(view, Qt::Key_Escape);
    FreeClosedWindows();
    EXPECT_EQ(form->findChild<QDialog*>("FormChannelHierarchy"), nullptr);
}

TEST_F(HierarchyFixture, ALecomStackOnTheNetworkShowsTheNetworkPortInTheHWBox) {
    Choose("ComboBoxPrt", "ChnLecom");
    Choose("ComboBoxHW", "ChnNet");
    Click("ButtonChnAInit");
    QDialog* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Chain(view, "GroupBoxLayerPrt").first(), "tChnLecom");
    EXPECT_EQ(Chain(view, "GroupBoxLayerMid"), QStringList{"Not used"});
    EXPECT_EQ(Chain(view, "GroupBoxLayerHW"), (QStringList{"tChnNet", "TChnVirt", kRootClassName}));
    EXPECT_EQ(Caption(view), "Application -> ChnLecom -> ChnNet");
    Close(view);
}

TEST_F(HierarchyFixture, ALayerOfNoBoxBelowTheProtocolShowsAnUnknownChannel) {
    Choose("ComboBoxPrt", "ChnPrt");
    Find<QLineEdit>("EditParamHW_A")->setText("NAM=SMS");
    Click("ButtonChnAInit");
    ASSERT_NE(Channels['A']->TopChn()->Next(), nullptr);
    QDialog* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<QLabel*>("LabelChnNotInited")->text(), "Unknown type of Channel");
    EXPECT_FALSE(view->findChild<QWidget*>("GroupBoxLayerPrt")->isVisible());
    EXPECT_EQ(Caption(view), "Application -> ChnPrt -> ChnCom");
    EXPECT_FALSE(ArrowPainted(view));
    Close(view);
}

class tDerivedCom : public tChnCom {};

TEST(LayerKind, IsDecidedByTheExactClass) {
    tChn chn;
    tChnPrt prt;
    tChnCom com;
    tChnMBox mbox;
    tChnNet net;
    TChnVirt bare;
    tDerivedCom derived;
    EXPECT_EQ(LayerKind(nullptr), 0);
    EXPECT_EQ(LayerKind(&chn), 1);
    EXPECT_EQ(LayerKind(&prt), 2);
    EXPECT_EQ(LayerKind(&com), 4);
    EXPECT_EQ(LayerKind(&mbox), 4);
    EXPECT_EQ(LayerKind(&net), 4);
    EXPECT_EQ(LayerKind(&derived), 5);
    EXPECT_EQ(LayerKind(&bare), 6);
    EXPECT_EQ(ClassChain(derived),
              (std::vector<std::string>{"test::(anonymous namespace)::tDerivedCom", "tChnCom",
                                        "TChnVirt", kRootClassName}));
}

}  // namespace
}  // namespace wirelab::test
