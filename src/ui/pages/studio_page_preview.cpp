/*
 * Builds a studio page over a throwaway store for the screenshot tool. StudioPreview creates a
 * temporary folder, opens an instance store inside it, adds one instance with four placeholder
 * jars, gives three of them sides, and then shows a creator-mode StudioPage filled by refresh().
 * studio_page_preview then either switches the page to its mods tab or clicks the validation
 * button and pumps events until the worker finishes. The page keeps a reference to the store, so
 * the page has to be destroyed before the store.
 */
#include "ui/pages/studio_page_preview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/path_text.h"
#include "instances/instance_store.h"
#include "studio/studio_service.h"
#include "ui/core/prompter.h"
#include "ui/pages/studio_page.h"

namespace korva::ui::pages {
namespace {

// Owns the store the page works on; the page goes first.
class StudioPreview : public QWidget {
public:
    StudioPreview() {
        // Without the folder there is nowhere to put the store, so construction stops here.
        if (!folder_.isValid()) throw RuntimeError("cannot create a temporary folder");
        store_ = std::make_unique<instances::InstanceService>(core::path_from_utf8(folder_.path().toStdString()));
        const std::string id = store_->create("Rivetholm Industrial", "1.21.1", "neoforge", "21.1.77").id;
        const QString mods = QString::fromStdString(core::utf8_of(store_->path_for(id) / "mods"));
        for (const char* name : {"create-1.21.1-6.0.4.jar", "sodium-neoforge-0.6.9+mc1.21.1.jar",
                                 "jei-1.21.1-neoforge-19.21.0.247.jar", "appleskin-neoforge-mc1.21-3.0.5.jar"}) {
            QFile mod(mods + "/" + name);
            if (!mod.open(QIODevice::WriteOnly)) throw RuntimeError("cannot write " + mod.fileName().toStdString());
            // The bytes are a placeholder; only the file names are used by the classification
            // below.
            mod.write("not a real archive");
        }
        store_->load(id);
        const studio::StudioService studio(*store_, studio::Capabilities("creator"));
        // Three of the four jars get a side here; the fourth is left without one.
        studio.classify(id, {"create-1.21.1-6.0.4.jar", "jei-1.21.1-neoforge-19.21.0.247.jar"}, "both");
        studio.classify(id, {"sodium-neoforge-0.6.9+mc1.21.1.jar"}, "client");
        page_ = new StudioPage(*store_, qt_prompter(), this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page_);
        page_->set_mode(true);
        page_->refresh();
    }
    // The page is deleted here, before the members go. The Qt parent would only delete it in
    // ~QWidget, after store_, which the page still refers to, had already been destroyed.
    ~StudioPreview() override { delete page_; }

    StudioPage* page() const { return page_; }

private:
    // Declared first, so it is destroyed last, after the store that lives inside it.
    QTemporaryDir folder_;
    std::unique_ptr<instances::InstanceService> store_;
    StudioPage* page_ = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> studio_page_preview(bool validated) {
    auto preview = std::make_unique<StudioPreview>();
    if (!validated) preview->page()->tabs()->setCurrentIndex(2);  // the mods and their sides
    if (validated) {
        preview->page()->action("Проверить")->click();
        QElapsedTimer clock;
        clock.start();
        // Events are processed in 20 ms slices so the worker's result can reach the page. After 10
        // s the loop gives up and returns the page as it is, possibly still busy.
        while (preview->page()->busy() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return preview;
}

}  // namespace korva::ui::pages
