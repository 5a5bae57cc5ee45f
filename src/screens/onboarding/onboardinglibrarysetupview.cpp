// The first-run screen: creating a new library or opening an existing one.

#include "screens/onboarding/onboardinglibrarysetupview.h"

#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarvellogo.h"
#include "design/tarveltextfield.h"
#include "design/tokenlabel.h"
#include "shell/modalsurface.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int logoSize = 52;
constexpr int cardWidth = 440;
constexpr int cardPadding = 24;
constexpr int columnWidth = cardWidth;
const QString defaultLocationName = QStringLiteral("Tarvel Libraries");

// The product's mark, stroked in the strong content colour.
class LogoMark final : public QWidget {
public:
    explicit LogoMark(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(logoSize, logoSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colors::contentStrong().resolve(), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(tarvelLogoPath(QRectF(rect()).adjusted(5, 5, -5, -5)));
    }
};

// The card that holds the choices: the modal surface, so it reads as one object on the page.
class ChoiceCard final : public QWidget {
public:
    explicit ChoiceCard(QWidget *parent)
        : QWidget(parent) {
        setFixedWidth(cardWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintModalSurface(painter, rect());
    }
};

// A folder path on one line, shortened in the middle when it is too long: both the start and the
// library's own folder name stay readable.
class PathLine final : public QWidget {
public:
    explicit PathLine(QWidget *parent)
        : QWidget(parent) {
        setFont(fonts::system(12));
        setFixedHeight(fontMetrics().height());
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setPath(const QString &path) {
        m_path = QDir::toNativeSeparators(path);
        setToolTip(m_path);
        update();
    }
    QString path() const { return m_path; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(colors::contentSubtle().resolve());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_path, Qt::ElideMiddle, width()));
    }

private:
    QString m_path;
};

} // namespace

// A wrapped text at a fixed width, as high as its text needs there. It is measured once per text: a
// wrapped QLabel lays its text out again for each size hint and at every width a layout tries, so it
// gives its fixed size as its hints and asks for no height for its width.
class OnboardingLibrarySetupView::FittedLabel final : public TokenLabel {
public:
    FittedLabel(const QString &text, const QFont &font, const DynamicColor &color, int width,
                Qt::Alignment alignment, QWidget *parent)
        : TokenLabel(text, font, color, parent) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(alignment);
        setFixedWidth(width);
        fit();
    }

    void setFittedText(const QString &text) {
        setText(text);
        fit();
    }

    QSize sizeHint() const override { return {width(), height()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void fit() {
        // QLabel's measure never goes below the minimum height, which is the height of the text before.
        setMinimumHeight(0);
        setFixedHeight(text().isEmpty() ? 0 : heightForWidth(width()));
        // QLabel asks for height for width again whenever it updates its text.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(false);
        setSizePolicy(policy);
    }
};

namespace {

// A hairline in the subtle border colour, resolved as it paints so it follows light and dark.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), colors::borderSubtle().resolve());
    }
};

QWidget *orDivider(QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new Hairline(row), 1, Qt::AlignVCenter);
    layout->addWidget(new TokenLabel(QObject::tr("or"), fonts::system(12), colors::contentSubtle(), row));
    layout->addWidget(new Hairline(row), 1, Qt::AlignVCenter);
    return row;
}

// `path` when it is a folder, else the nearest folder above it. Qt's dialog opens in the working folder for a
// folder that is not there, and the location the card shows is often one the first library will make.
QString nearestExistingFolder(const QString &path) {
    QFileInfo folder(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    while (!folder.isDir() && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    return folder.absoluteFilePath();
}

} // namespace

OnboardingLibrarySetupView::Choosers OnboardingLibrarySetupView::desktopChoosers() {
    Choosers choosers;
    choosers.chooseFolder = [](QWidget *parent, const QString &title,
                               const QString &startFolder) -> std::optional<QUrl> {
        const QString folder =
            QFileDialog::getExistingDirectory(parent, title, nearestExistingFolder(startFolder));
        if (folder.isEmpty())
            return std::nullopt;
        return folderURL(folder);
    };
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    choosers.defaultLocation = QDir(documents.isEmpty() ? QDir::homePath() : documents).filePath(defaultLocationName);
    return choosers;
}

OnboardingLibrarySetupView::OnboardingLibrarySetupView(LibraryStore &store, Choosers choosers,
                                                       std::function<void(const Library &)> onLibraryReady,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_choosers(std::move(choosers))
    , m_onLibraryReady(std::move(onLibraryReady))
    , m_location(m_choosers.defaultLocation) {
    setObjectName(QStringLiteral("OnboardingLibrarySetupView"));
    auto *title = new FittedLabel(tr("Welcome to Tarvel"), fonts::system(26, QFont::DemiBold),
                                  colors::contentStrong(), columnWidth, Qt::AlignHCenter, this);
    auto *body = new FittedLabel(tr("Collect screenshots, images and videos in a library, find them by what "
                                    "they show, and keep your references in one place."),
                                 fonts::system(14), colors::contentSubtle(), columnWidth, Qt::AlignHCenter, this);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new LogoMark(this), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    m_card = buildCard();
    layout->addWidget(m_card, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setFocusProxy(m_nameField->lineEdit());
}

QWidget *OnboardingLibrarySetupView::buildCard() {
    auto *card = new ChoiceCard(this);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    layout->setSpacing(0);
    const int innerWidth = cardWidth - 2 * cardPadding;

    layout->addWidget(new TokenLabel(tr("Create a new library"), fonts::system(15, QFont::Medium),
                                     colors::contentStrong(), card));
    layout->addSpacing(14);
    TarvelTextFieldOptions options;
    options.placeholder = tr("My Library");
    options.label = tr("Name");
    options.size = TarvelTextFieldSize::medium;
    options.selectionColor = colors::actionsPrimaryDefault();
    options.selectionTextColor = colors::contentOnAccentStrong();
    m_nameField = new TarvelTextFieldWithFocus(options, card);
    connect(m_nameField, &TarvelTextFieldWithFocus::textChanged, this, &OnboardingLibrarySetupView::updateCreateButton);
    connect(m_nameField, &TarvelTextFieldWithFocus::submitted, this, &OnboardingLibrarySetupView::createLibrary);
    layout->addWidget(m_nameField);
    layout->addSpacing(12);

    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    auto *locationTexts = new QVBoxLayout;
    locationTexts->setSpacing(2);
    // Titled like the name field above it.
    const int labelSize = tarvelTextFieldMetrics(TarvelTextFieldSize::medium).labelFontSize;
    locationTexts->addWidget(
        new TokenLabel(tr("Location"), fonts::system(labelSize, QFont::Medium), colors::contentStrong(), card));
    auto *pathLine = new PathLine(card);
    pathLine->setPath(m_location);
    m_locationLine = pathLine;
    locationTexts->addWidget(pathLine);
    locationRow->addLayout(locationTexts, 1);
    m_changeButton = new TarvelButton(tr("Change…"), QString(), QString(), TarvelButtonVariant::secondary,
                                      TarvelButtonSize::small, false, card);
    connect(m_changeButton, &TarvelButton::clicked, this, &OnboardingLibrarySetupView::chooseLocation);
    locationRow->addWidget(m_changeButton, 0, Qt::AlignVCenter);
    layout->addLayout(locationRow);
    layout->addSpacing(20);

    m_createButton = new TarvelButton(tr("Create Library"), QString(), QString(), TarvelButtonVariant::primary,
                                      TarvelButtonSize::large, true, card);
    connect(m_createButton, &TarvelButton::clicked, this, &OnboardingLibrarySetupView::createLibrary);
    layout->addWidget(m_createButton);
    m_error = new FittedLabel(QString(), fonts::system(12), colors::actionsDangerDefault(), innerWidth,
                              Qt::AlignLeft | Qt::AlignVCenter, card);
    m_error->hide();
    layout->addSpacing(8);
    layout->addWidget(m_error);
    layout->addSpacing(12);
    layout->addWidget(orDivider(card));
    layout->addSpacing(12);
    m_openButton = new TarvelButton(tr("Open Existing Library…"), QStringLiteral("openfolder"), QString(),
                                    TarvelButtonVariant::secondary, TarvelButtonSize::large, true, card);
    connect(m_openButton, &TarvelButton::clicked, this, &OnboardingLibrarySetupView::openExistingLibrary);
    // Its folder icon is the one picture of the first frame.
    m_openButton->prepareIcon();
    layout->addWidget(m_openButton);
    updateCreateButton();
    return card;
}

void OnboardingLibrarySetupView::updateCreateButton() {
    m_createButton->setEnabled(!m_nameField->text().trimmed().isEmpty());
}

QString OnboardingLibrarySetupView::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void OnboardingLibrarySetupView::showError(const QString &message) {
    m_error->setFittedText(message);
    m_error->setVisible(!message.isEmpty());
}

void OnboardingLibrarySetupView::chooseLocation() {
    if (!m_choosers.chooseFolder)
        return;
    const std::optional<QUrl> folder =
        m_choosers.chooseFolder(this, tr("Choose Where to Keep the Library"), m_location);
    if (!folder)
        return;
    m_location = folderPath(*folder);
    static_cast<PathLine *>(m_locationLine)->setPath(m_location);
}

void OnboardingLibrarySetupView::createLibrary() {
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty())
        return;
    // The name becomes one folder inside the location; a name that cannot be one folder is refused.
    const Result<QUrl> folder = LibraryStore::libraryFolderURL(folderURL(m_location), name);
    if (!folder) {
        showError(tr("“%1” cannot name a library folder: %2").arg(name, folder.error()));
        return;
    }
    const QString path = folderPath(*folder);
    if (LibraryStore::holdsLibrary(*folder)) {
        showError(tr("A library already exists at %1. Open it instead, or choose another name.")
                      .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The store removes again only what a failed create made; a folder that was there keeps what it held.
    const Result<Library> library =
        m_store.createLibraryInLocation(name, folderURL(m_location), LibraryColor::blue);
    if (!library) {
        showError(tr("The library could not be created: %1").arg(library.error()));
        return;
    }
    showError({});
    if (m_onLibraryReady)
        m_onLibraryReady(*library);
}

void OnboardingLibrarySetupView::openExistingLibrary() {
    if (!m_choosers.chooseFolder)
        return;
    const std::optional<QUrl> folder =
        m_choosers.chooseFolder(this, tr("Choose a Library Folder"), m_location);
    if (!folder)
        return;
    // Taken in, not yet listed: the library joins the recent libraries once it has opened.
    const Result<Library> library = m_store.adoptLibraryFolder(*folder);
    if (!library) {
        showError(tr("This folder cannot hold a library: %1").arg(library.error()));
        return;
    }
    showError({});
    if (m_onLibraryReady)
        m_onLibraryReady(*library);
}

void OnboardingLibrarySetupView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), colors::pageBackground().resolve());
}

void OnboardingLibrarySetupView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The name is what a new user types first.
    QTimer::singleShot(0, m_nameField->lineEdit(), [edit = m_nameField->lineEdit()] { edit->setFocus(); });
}

} // namespace tarvel
