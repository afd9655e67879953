/*
 * Builds the world page as two stacked layers: the HeroMedia behind, and in front an overlay of
 * texts and buttons. set_world writes the texts, restyles the play button from the world's theme
 * and picks what the media shows. set_server_status and the pause and mute buttons change the
 * overlay after that. The page's own muted_ flag mirrors the media's mute so that the button's
 * icon and accessible name follow it, and video_muted_changed reports each toggle the player
 * makes.
 */
#include "ui/platform/world_page.h"

#include <QAudioOutput>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <map>

#include "core/ascii.h"
#include "ui/platform/hero_media.h"
#include "ui/platform/media_icons.h"
#include "ui/platform/style_property.h"

namespace korva::ui::platform {

namespace {

// Labels are set to plain text, so strings from a world's data are never read as rich-text markup.
QLabel* plain(const char* name, const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The pause and mute controls start hidden; set_world shows them only when the presentation
// actually shown is a video.
QPushButton* media_control() {
    auto* button = new QPushButton;
    button->setObjectName("mediaControl");
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->hide();
    return button;
}

// The presentation the page shows: a video stands back for its poster (or its fallback image)
// when videos are off.
services::WorldPresentation shown_presentation(const services::WorldPresentation& own, bool video_enabled) {
    // Example: a video with an empty poster and videos off becomes an image of its fallback_image;
    // when a poster is set, the poster is used instead.
    if (own.type != "video" || video_enabled) return own;
    services::WorldPresentation still;
    still.type = "image";
    still.image = own.poster.empty() ? own.fallback_image : own.poster;
    still.fallback_image = own.fallback_image;
    return still;
}

}  // namespace

QString loader_display_name(const std::string& loader) {
    // The id is lowercased before lookup, so "Fabric" and "FABRIC" both map to "Fabric"; an id
    // outside the table comes back unchanged, with its own case.
    static const std::map<std::string, QString> NAMES = {
        {"neoforge", "NeoForge"}, {"forge", "Forge"}, {"fabric", "Fabric"}, {"quilt", "Quilt"}, {"vanilla", "Vanilla"}};
    const auto found = NAMES.find(core::ascii_lower(loader));
    return found == NAMES.end() ? QString::fromStdString(loader) : found->second;
}

QString server_status_text(const QString& status, int current, int maximum) {
    // A maximum of 0 or less leaves the count out: (online, 12, 50) reads "● ОНЛАЙН · 12/50",
    // while (online, 12, 0) reads just "● ОНЛАЙН".
    if (status == "online")
        return maximum > 0 ? QString("● ОНЛАЙН · %1/%2").arg(current).arg(maximum) : QString("● ОНЛАЙН");
    if (status == "offline") return "● ОФЛАЙН";
    if (status == "maintenance") return "● ТЕХНИЧЕСКИЕ РАБОТЫ";
    if (status == "development") return "● В РАЗРАБОТКЕ";
    if (status == "closed") return "● ДОСТУП ЗАКРЫТ";
    return "● СТАТУС НЕДОСТУПЕН";
}

WorldPage::WorldPage(QWidget* parent) : QWidget(parent) {
    auto* layers = new QStackedLayout(this);
    // StackAll keeps every layer visible, so the overlay is drawn over the media instead of hiding
    // it. The overlay is made current once both layers are added, which puts it on top.
    layers->setStackingMode(QStackedLayout::StackAll);
    media_ = new HeroMedia;
    auto* overlay = new QFrame;
    overlay->setObjectName("worldOverlay");
    auto* column = new QVBoxLayout(overlay);
    column->setContentsMargins(46, 34, 46, 42);

    auto* controls = new QHBoxLayout;
    controls->addStretch(1);
    pause_ = media_control();
    pause_->setText("Ⅱ");
    mute_ = media_control();
    controls->addWidget(pause_);
    controls->addWidget(mute_);
    column->addLayout(controls);
    column->addStretch(1);

    season_ = plain("worldSeason");
    title_ = plain("worldTitle");
    description_ = plain("worldDescription");
    description_->setWordWrap(true);
    description_->setMaximumWidth(680);
    column->addWidget(season_);
    column->addWidget(title_);
    column->addWidget(description_);
    column->addSpacing(10);
    status_ = plain("heroStatus", "● СТАТУС НЕДОСТУПЕН");
    meta_ = plain("heroMeta");
    column->addWidget(status_);
    column->addWidget(meta_);
    column->addSpacing(16);

    auto* actions = new QHBoxLayout;
    play_ = new QPushButton("ИГРАТЬ");
    play_->setObjectName("heroPlay");
    play_->setMinimumSize(240, 58);
    play_->setCursor(Qt::PointingHandCursor);
    menu_ = new QPushButton("•••");
    menu_->setObjectName("heroMenu");
    menu_->setFixedSize(62, 58);
    menu_->setCursor(Qt::PointingHandCursor);
    progress_ = new QProgressBar;
    progress_->setTextVisible(false);
    progress_->setFixedWidth(260);
    progress_->hide();
    actions->addWidget(play_);
    actions->addWidget(menu_);
    actions->addWidget(progress_);
    actions->addStretch(1);
    column->addLayout(actions);
    // The play flow's own line: nothing of the video is ever written here.
    client_status_ = plain("clientStatus", "Готов к запуску");
    column->addWidget(client_status_);

    layers->addWidget(media_);
    layers->addWidget(overlay);
    layers->setCurrentWidget(overlay);

    // Starts muted to match muted_'s default, so the mute icon is already drawn before any world
    // is set.
    show_mute(true);
    connect(play_, &QPushButton::clicked, this, &WorldPage::play_requested);
    connect(menu_, &QPushButton::clicked, this, [this] { emit menu_requested(menu_); });
    connect(pause_, &QPushButton::clicked, media_, &HeroMedia::toggle_playback);
    // The new state is taken from the media rather than from muted_, and is then written back to
    // both; the signal reports the player's choice.
    connect(mute_, &QPushButton::clicked, this, [this] {
        const bool muted = !media_->muted();
        media_->set_muted(muted);
        show_mute(muted);
        emit video_muted_changed(muted);
    });
    // The pause glyph follows the media's own playing state, so playback that changes elsewhere
    // also updates the button.
    connect(media_, &HeroMedia::playing_changed, this, [this](bool playing) { pause_->setText(playing ? "Ⅱ" : "▶"); });
}

void WorldPage::show_mute(bool muted) {
    muted_ = muted;
    // Drawn, not typed: the loudspeaker symbols are missing from common fonts.
    mute_->setIcon(sound_icon(muted));
    mute_->setIconSize(QSize(20, 20));
    mute_->setAccessibleName(muted ? "Включить звук" : "Выключить звук");
}

void WorldPage::style_play(const services::WorldTheme& theme) {
    const QColor accent(QString::fromStdString(theme.accent));
    // lighter(112) is 12% brighter, darker(118) is a little darker; for an accent of #808080 the
    // hover colour is #8f8f8f.
    const QString hover_border = accent.lighter(112).name();
    play_->setStyleSheet(QString("QPushButton#heroPlay { background: %1; color: %2; border: 1px solid %3;"
                                 " font-weight: 800; letter-spacing: 1px; }"
                                 "QPushButton#heroPlay:hover { background: %4; }"
                                 "QPushButton#heroPlay:pressed { background: %5; }"
                                 "QPushButton#heroPlay:disabled { background: #17202b; color: #6f7c8d;"
                                 " border: 1px solid #2a3645; }"
                                 "QPushButton#heroPlay[focusVisible=\"true\"] { border: 2px solid white; }")
                             .arg(accent.name(), QString::fromStdString(theme.accent_foreground), hover_border,
                                  accent.lighter(112).name(), accent.darker(118).name()));
}

void WorldPage::set_world(const services::WorldView& view, bool muted, bool video_enabled) {
    view_ = view;
    season_->setText(QString::fromStdString(view.season));
    title_->setText(QString::fromStdString(view.title));
    description_->setText(QString::fromStdString(view.description));
    meta_->setText("Minecraft " + QString::fromStdString(view.server.minecraft_version) + "  ·  " +
                   loader_display_name(view.server.loader));
    style_play(view.theme);
    media_->set_muted(muted);
    show_mute(muted);
    // The controls follow the presentation actually shown, so with videos off a video world gets
    // neither a pause nor a mute button.
    const services::WorldPresentation presentation = shown_presentation(view.presentation, video_enabled);
    media_->set_presentation(presentation, true);
    const bool video = presentation.type == "video";
    pause_->setVisible(video);
    mute_->setVisible(video);
}

void WorldPage::set_reduced_motion(bool reduced) {
    media_->set_reduced_motion(reduced);
}

void WorldPage::set_server_status(const QString& status, int current, int maximum) {
    status_->setText(server_status_text(status, current, maximum));
    // The raw status value becomes the label's state property, so the style sheet can match values
    // that the text shows as unavailable.
    set_style_property(status_, "state", status);
}

void WorldPage::release() {
    media_->release();
}

}  // namespace korva::ui::platform
