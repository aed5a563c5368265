/*
 * Runs a store screen. A page shows up to kSlots product slots, each with a preview camera;
 * pressing a slot adds or removes units, within the cart's capacity, the cash and each item's
 * limits. Buy or Cancel leaves once the click has played. Enter rebuilds every element under the
 * view's root and, on the first visit only, fills the catalogue and restocks. Update restocks
 * every kRestockSeconds, redraws the countdown and votes the main pass's visibility. DrawPrice,
 * ShowPage, SetPassVisibility and the add and remove paths all share Catalogue, Order, PageStart
 * and ShownCount. Elements keep a STORESCREEN pointer and call back into it.
 */
#include "game/screens/store_screen.h"

#include <cmath>
#include <set>
#include <string>

#include "engine/app/cursor_mode.h"
#include "engine/physics/node_motion.h"
#include "engine/physics/qnphysworld.h"
#include "engine/scene/queued_message.h"
#include "engine/scene/scene_hooks.h"
#include "engine/scene/view.h"
#include "engine/util/qnmath.h"
#include "game/screens/backdrop.h"
#include "game/screens/screen_cursor.h"
#include "game/screens/screen_media.h"
#include "game/screens/store_catalogues.h"
#include "game/screens/store_elements.h"
#include "game/world/game_globals.h"
#include "game/world/sun.h"

namespace {

// The view's physics world of a store: room for the previews' bodies.
constexpr QNWORLDPARAMS kStoreWorld = {50, 100, 50, 50, 1, true};

// Layout of the 2D screen (screen units). Where the design leaves a size open, it fits the
// stand-in pictures: buttons of 169 x 57, signs of 83 x 83, a blinker of 40 x 40.
constexpr float kBuyX = -494.0f, kBuyY = -403.0f;
constexpr float kCancelX = -494.0f, kCancelY = -460.0f;
constexpr float kNextPageX = 340.0f, kNextPageY = -450.0f;
constexpr float kButtonWidth = 169.0f, kButtonHeight = 57.0f;
constexpr float kSignSize = 83.0f;
constexpr float kBlinkerX = -500.0f, kBlinkerY = 450.0f, kBlinkerSize = 40.0f;
constexpr float kCashX = -290.0f, kCashY = -435.0f;
constexpr float kNameX = 45.0f, kNameY = -400.0f;
constexpr float kPriceX = 40.0f, kPriceY = -490.0f;
constexpr float kCountdownX = 530.0f, kCountdownY = -430.0f;
// The status line runs under the lower row of products.
constexpr float kStatusX = 0.0f, kStatusY = -240.0f;
constexpr std::uint32_t kStatusSeconds = 3;
constexpr float kStatusCellWidth = 16.0f, kStatusCellHeight = 24.0f;
// Quantity fields: 20 x 2 glyphs of 24 x 40.
constexpr float kQuantityCellWidth = 24.0f, kQuantityCellHeight = 40.0f;
constexpr std::uint32_t kQuantityColumns = 20;
// Other text fields: glyphs of 18 x 30.
constexpr float kTextCellWidth = 18.0f, kTextCellHeight = 30.0f;
constexpr float kBackdropDepth = 1.0f;
// Buttons lie behind their captions.
constexpr float kButtonDepth = 0.5f;
constexpr float kCaptionCellWidth = 14.0f, kCaptionCellHeight = 24.0f;
const char* const kCaptions[3] = {"BUY", "CANCEL", "NEXT PAGE"};

// Sun of the previews.
constexpr float kSunAzimuth = 45.0f, kSunElevation = 45.0f;

constexpr const char* kFont = "storefont";
constexpr const char* kFontColour = "storealpha";
constexpr const char* kSoonSign = "blackmarketstoresoonsign";

// Votes on an element's state: the pass visibility and the blinker's own blink.
constexpr std::int32_t kPassVote = 1;
constexpr std::int32_t kBlinkVote = 2;

// Shows (3) or hides (2) a node through its own vote, kPassVote. That vote is kept apart from the
// blinker's kBlinkVote. Null nodes are skipped.
void Show(QNNODE* node, bool on)
{
    if (node)
        node->SetState(on ? 3 : 2, kPassVote, false, false);
}

float Radians(float degrees)
{
    return 2.0f * 3.14159265358979f * degrees / 360.0f;
}

}  // namespace

// Returns a reference to the global slot for a store kind, so callers can read it or set it. Any
// kind not named here shares the general Store slot.
QNSCENE*& GameStoreScene(STOREKIND kind)
{
    switch (kind) {
    case STORE_STATIONWEAPONS:
        return GameScenes.StationWeaponStore;
    case STORE_SHIPWEAPONS:
        return GameScenes.ShipWeaponStore;
    case STORE_COUNTERMEASURES:
        return GameScenes.CountermeasureStore;
    default:
        return GameScenes.Store;
    }
}

// ---- elements ------------------------------------------------------------------------------

STORESCREEN::PRODUCTBUTTON::PRODUCTBUTTON(QNNODE* parent, std::uint32_t slot, STORESCREEN* store)
    : SPRITENODE(parent, "PRODUCTBUTTON", 0, 0, 0, nullptr, 0), Store(store), Slot(slot)
{
    // The slot's stored point is its upper-left corner. The hit box hangs kSlotHeight down from it
    // and is kSlotWidth wide: a slot at (-600, 300) covers x -600..-305 and y 80..300.
    const float x = store->Design.Slots[slot][0], y = store->Design.Slots[slot][1];
    SetHitBox(QNBOX(QNVEC3(x, y - BOOMPIVOT::kSlotHeight, 0.0f), QNVEC3(x + BOOMPIVOT::kSlotWidth, y, 1.0f)));
}

std::int32_t STORESCREEN::PRODUCTBUTTON::OnMessage(std::uint32_t id, std::uintptr_t a, std::uintptr_t)
{
    // Slots past the products shown on this page ignore every message, so empty slots on the last
    // page do nothing.
    if (Slot >= Store->ShownCount)
        return 0;
    switch (id) {
    // Press argument 1 adds a unit and 2 removes one; any other argument does nothing.
    case QNMSG_PRESS:
        if (a == 1)
            Store->AddUnit(Slot);
        else if (a == 2)
            Store->RemoveUnit(Slot);
        break;
    // Gaining focus selects the slot (name, price, spin), and losing it clears the selection.
    case QNMSG_FOCUS:
        Store->SelectSlot(Slot);
        break;
    case QNMSG_UNFOCUS:
        Store->DeselectSlot();
        break;
    default:
        break;
    }
    return 0;
}

STORESCREEN::STOREBUTTON::STOREBUTTON(QNNODE* parent, ROLE role, STORESCREEN* store, float x, float y)
    : SPRITENODE(parent, role == ROLE::BUY ? "BUYBUTTON" : role == ROLE::CANCEL ? "CANCELBUTTON" : "NEXTPAGEBUTTON",
                 0, 0, 0, nullptr, 0, QNSPRITE_ELEMENT, role == ROLE::CANCEL ? 1u : 0u),
      Store(store), Role(role)
{
    const char* picture = role == ROLE::BUY      ? "storebuybutton"
                          : role == ROLE::CANCEL ? "storecancelbutton"
                                                 : "storenextpagebutton";
    DressSprite(this, picture, "sprite", x, y, kButtonDepth);
    // The picture lies behind its caption; its hit box reaches the pointer's depth (0..1).
    QNBOX box;
    GetLocalBox(box, false);
    // With kButtonDepth 0.5 the local box runs from -0.5 to 0.5 in z, which after the sprite's 0.5
    // offset spans 0..1.
    box.min.z = -kButtonDepth;
    box.max.z = 1.0f - kButtonDepth;
    SetHitBox(box);
    // Starts on cell 0, the cell PictureButtonClicked shows while the pointer is away.
    ShowTextureCell(this, 0);
}

std::int32_t STORESCREEN::STOREBUTTON::OnMessage(std::uint32_t id, std::uintptr_t a, std::uintptr_t)
{
    // A hotkey cancels directly. PictureButtonClicked returns false for that message, so Cancel is
    // not reached a second time below.
    if (id == QNMSG_HOTKEY_DOWN && Role == ROLE::CANCEL)
        Store->Cancel();
    // Disabling shows cell 0 and enabling leaves the cell as it is (-1). Only a press with
    // argument 1 goes on to the role's action.
    if (!PictureButtonClicked(this, id, a, 0, -1))
        return 0;
    if (Role == ROLE::BUY)
        Store->Buy();
    else if (Role == ROLE::CANCEL)
        Store->Cancel();
    else
        Store->NextPage();
    return 0;
}

STORESCREEN::BLINKER::BLINKER(QNNODE* parent, float x, float y) : SPRITENODE(parent, "BLINKER", 0, 0, 0, nullptr, 0)
{
    DressSprite(this, "storeblinker", "alpha", x, y);
    // Marked disabled (property 18 = 1), the same way SetBuyEnabled turns off the Buy button.
    BroadcastProperty18(1, false);
    Timer.Restart();
}

void STORESCREEN::BLINKER::Update()
{
    SPRITENODE::Update();
    // Each time more than kPeriod has passed, the blinker flips and votes shown or hidden under
    // kBlinkVote. Restarting the timer counts the next period from the flip, so a long frame
    // delays the later flips and they do not catch up.
    if (Timer.Elapsed() > kPeriod) {
        Lit = !Lit;
        SetState(Lit ? 3 : 2, kBlinkVote, false, false);
        Timer.Restart();
    }
}

// ---- the screen ----------------------------------------------------------------------------

STORESCREEN::STORESCREEN(QNITEM* parent, const STOREDESIGN& design)
    : QNSCENE(parent, design.Name, 1), Design(design), Order(StoreOrders[design.Kind])
{
}

void STORESCREEN::Register(QNRESOURCES& r)
{
    // The backdrop mesh fills the whole 1333 x 1000 screen frame.
    RegisterSprite(r, Design.Backdrop, Design.BackdropFile, 1, 1333.0f, 1000.0f);
    RegisterSprite(r, "storebuybutton", "media\\screens\\store\\textures\\buybutton.dds", 1, kButtonWidth,
                   kButtonHeight, 2, 2);
    RegisterSprite(r, "storecancelbutton", "media\\screens\\store\\textures\\cancelbutton.dds", 1, kButtonWidth,
                   kButtonHeight, 2, 2);
    RegisterSprite(r, "storenextpagebutton", "media\\screens\\store\\textures\\nextpagebutton.dds", 1, kButtonWidth,
                   kButtonHeight, 2, 2);
    // A build store's signs are single pictures. Other stores use a 2 x 2 grid, and Enter picks
    // the sale sign's cell from Design.SaleSignCell.
    RegisterSprite(r, Design.PremiumSign, Design.PremiumSignFile, 1, kSignSize, kSignSize, Design.Build ? 1 : 2,
                   Design.Build ? 1 : 2);
    RegisterSprite(r, Design.SaleSign, Design.SaleSignFile, 1, kSignSize, kSignSize, Design.Build ? 1 : 2,
                   Design.Build ? 1 : 2);
    RegisterSprite(r, kSoonSign, "media\\screens\\store\\textures\\soon.dds", 1, kSignSize, kSignSize);
    if (Design.Build)
        RegisterSprite(r, "storeblinker", "media\\screens\\store\\textures\\encoblinker.dds", 1, kBlinkerSize,
                       kBlinkerSize);
    RegisterTexture(r, kFont, "media\\screens\\common\\textures\\font.dds", 1, 16, 16);
    // An emissive white of 1, 1, 1 gives the font colour full brightness whatever the scene light.
    r.AddColour(kFontColour)->SetEmissive(1.0f, 1.0f, 1.0f);
    RegisterScreenSound(r, "button", "media\\screens\\common\\sounds\\button.wav");
    RegisterScreenSound(r, "addremove_product", "media\\screens\\common\\sounds\\addremove_product.wav");
    RegisterScreenSound(r, "addremove_product_error", "media\\screens\\common\\sounds\\addremove_product_error.wav");

    // Products may share meshes and textures. The sets register each name once, because insert
    // reports false for a repeat.
    std::set<std::string> meshes, textures;
    for (std::uint32_t i = 0; i < Design.ProductCount; ++i)
        for (const PREVIEWPIECE& piece : Design.Products[i].Pieces) {
            if (piece.Mesh && meshes.insert(piece.Mesh).second) {
                // The mesh parameter block is shared, so it is reset before each mesh to drop
                // fields left by the previous one.
                QNRESOURCES::MeshParams = QNMESHPARAMS();
                QNRESOURCES::MeshParams.Name = piece.Mesh;
                QNRESOURCES::MeshParams.File = piece.MeshFile;
                QNRESOURCES::MeshParams.Args[0] = 1.0f;
                r.AddMeshFile();
            }
            if (piece.Texture && textures.insert(piece.Texture).second)
                RegisterTexture(r, piece.Texture, piece.TextureFile, 1);
        }
}

// Builds one holder node per design product, lifted to the product's height and, for
// countermeasure previews, turned 270 degrees about the vertical. Each piece that has a mesh
// becomes a model under the holder at the piece's offset. A countermeasure piece with no texture
// becomes a "DISCS" model in the product's disc colour. Holders are named "BOOT" for part previews
// and "PRODUCT" for all others.
void STORESCREEN::BuildPreviews(QNNODE* root)
{
    for (std::uint32_t i = 0; i < Design.ProductCount; ++i) {
        const STOREPRODUCTINFO& info = Design.Products[i];
        QNMATRIX place;
        place.SetTranslation(0.0f, info.Height, 0.0f);
        if (Design.Previews == PREVIEWKIND::COUNTERMEASURE) {
            QNMATRIX turn;
            turn.SetRotationY(Radians(270.0f));
            place = turn * place;
        }
        const char* holderName = Design.Previews == PREVIEWKIND::PARTS ? "BOOT" : "PRODUCT";
        auto* holder = new GAMENODE(root, holderName, std::int32_t(info.Type), QNCF_LEVEL_GAME, 0, 2, &place, 0);
        for (const PREVIEWPIECE& piece : info.Pieces) {
            if (!piece.Mesh)
                continue;
            QNMATRIX at;
            at.SetTranslation(piece.Offset[0], piece.Offset[1], piece.Offset[2]);
            const bool discs = !piece.Texture && Design.Previews == PREVIEWKIND::COUNTERMEASURE;
            auto* model = new GAMENODE(holder, discs ? "DISCS" : "PRODUCT", std::int32_t(info.Type), QNCF_LEVEL_GAME,
                                       0, 1, &at, 0);
            if (piece.Texture)
                model->SetTexture(piece.Texture);
            if (discs) {
                model->SetOwnColour();
                model->OwnColour->SetColour(info.Disc[0], info.Disc[1], info.Disc[2], 1.0f);
            }
            model->SetMesh(piece.Mesh);
        }
        holder->SetState(NODE_SHOWN, 0, false, true);
    }
}

void STORESCREEN::Enter()
{
    // Resetting the exit lets a screen that was left by Buy or Cancel work again on this visit.
    exit_.Reset();
    QNVIEW* view = GetView(0);
    QNNODE* root = view->Root;
    CreateViewWorld(view, kStoreWorld);
    Background[0] = -2.0f;
    Background[1] = 0.0f;
    Background[2] = 0.7f;
    Background[3] = 1.0f;
    Ambient[0] = Ambient[1] = Ambient[2] = 0.7f;
    Ambient[3] = 1.0f;

    // Cancel and Restock restore cash to this amount. SetBuyEnabled compares against it, so Buy is
    // on only while cash is below it.
    OpeningCash = Order.Cash;
    BuildPreviews(root);

    BuyButton = new STOREBUTTON(root, STOREBUTTON::ROLE::BUY, this, kBuyX, kBuyY);
    CancelButton = new STOREBUTTON(root, STOREBUTTON::ROLE::CANCEL, this, kCancelX, kCancelY);
    NextPageButton = new STOREBUTTON(root, STOREBUTTON::ROLE::NEXTPAGE, this, kNextPageX, kNextPageY);
    const STOREBUTTON* buttons[3] = {BuyButton.Get(), CancelButton.Get(), NextPageButton.Get()};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Each caption is placed at its button's x and y, so it lies over the button.
        const QNVEC3 at = buttons[i]->GetLocalMatrix().Translation();
        const_cast<STOREBUTTON*>(buttons[i])->SetState(NODE_SHOWN, 0, false, false);
        // The stand-in button pictures carry no words: a caption names each.
        auto* caption = new TEXTFIELD(root, "CAPTION", kFont, kFontColour, at.x, at.y, kCaptionCellWidth,
                                      kCaptionCellHeight, 10, 1);
        // Decorations are marked disabled. Only the buttons and the product slots stay enabled,
        // and Buy stays enabled only until SetBuyEnabled below.
        caption->BroadcastProperty18(1, false);
        caption->Print(0, "%s", kCaptions[i]);
        caption->SetState(NODE_SHOWN, 0, false, false);
        Captions[i] = caption;
    }

    for (std::uint32_t k = 0; k < kSlots; ++k) {
        const float x = Design.Slots[k][0], y = Design.Slots[k][1];
        auto* button = new PRODUCTBUTTON(root, k, this);
        button->SetState(NODE_SHOWN, 0, false, false);
        Buttons[k] = button;
        // The quantity field sits 40 to the right of and 217 below the slot's upper-left corner,
        // just inside the slot's 220-unit height. Its second row starts empty.
        auto* quantity = new TEXTFIELD(root, "FONT", kFont, kFontColour, x + 40.0f, y - 217.0f, kQuantityCellWidth,
                                       kQuantityCellHeight, kQuantityColumns, 2);
        quantity->BroadcastProperty18(1, false);
        quantity->Print(0, "0");
        quantity->Print(1, nullptr);
        quantity->SetState(NODE_SHOWN, 0, false, false);
        Quantities[k] = quantity;
        // All three signs share one spot, 254 right and 41 down from the slot's corner.
        // SetPassVisibility shows at most the one that matches the product's state.
        const float sx = x + 254.0f, sy = y - 41.0f;
        SPRITENODE* soon = MakePictureSprite(root, "SOONSIGN", kSoonSign, "alpha", sx, sy);
        SPRITENODE* premium = MakePictureSprite(root, "PREMSIGN", Design.PremiumSign, "alpha", sx, sy);
        SPRITENODE* sale = MakePictureSprite(root, "SALESIGN", Design.SaleSign, "alpha", sx, sy);
        ShowTextureCell(sale, Design.SaleSignCell);
        for (SPRITENODE* sign : {soon, premium, sale}) {
            sign->BroadcastProperty18(1, false);
            sign->SetState(NODE_SHOWN, 0, false, false);
        }
        SoonSigns[k] = soon;
        PremiumSigns[k] = premium;
        SaleSigns[k] = sale;
    }

    auto* status = new QNQUEUEDMESSAGE(root, kFont, kStatusX, kStatusY, 1, kStatusSeconds, kStatusCellWidth,
                                       kStatusCellHeight);
    status->SetState(NODE_SHOWN, 0, false, false);
    Status = status;
    auto makeText = [&](const char* name, float x, float y, std::uint32_t columns) {
        auto* t = new TEXTFIELD(root, name, kFont, kFontColour, x, y, kTextCellWidth, kTextCellHeight, columns, 2);
        t->BroadcastProperty18(1, false);
        t->SetState(NODE_SHOWN, 0, false, false);
        return t;
    };
    CashText = makeText("CASH", kCashX, kCashY, 10);
    NameText = makeText("PRODUCTNAME", kNameX, kNameY, 16);
    PriceText = makeText("PRICE", kPriceX, kPriceY, 10);
    CountdownText = makeText("COUNTDOWN", kCountdownX, kCountdownY, 8);

    // A pivot is made only for slots that a product can fill. A design with 2 products gets pivots
    // for slots 0 and 1, and slot 2's stays null, which ShowPage and SelectSlot check.
    const std::uint32_t pivots = Design.ProductCount < kSlots ? Design.ProductCount : kSlots;
    for (std::uint32_t k = 0; k < kSlots; ++k) {
        Pivots[k] = nullptr;
        if (k < pivots)
            Pivots[k] = static_cast<BOOMPIVOT*>(Hotspot.AddChild(new BOOMPIVOT(root, k, this)));
    }
    Hotspot.AddChild(new STOREOVERLAY(root, this));
    auto* backdrop = new BACKDROP(root, Design.Backdrop, kBackdropDepth);
    backdrop->SetState(NODE_SHOWN, 0, false, false);
    Backdrop = backdrop;
    if (Design.Build) {
        auto* blinker = new BLINKER(root, kBlinkerX, kBlinkerY);
        blinker->SetState(NODE_SHOWN, 0, false, false);
        Blinker = blinker;
    }

    (new QNSUN(root, kSunAzimuth, kSunElevation))->SetState(NODE_SHOWN, 0, false, false);

    auto* cursor = new CURSOR(root, nullptr, QNVEC3(0, 0, 0));
    cursor->MakeCurrent();
    // Build stores switch the application to the cursor resource kCursorResource, and Leave
    // switches back. Other stores keep the CURSOR made current above.
    if (Design.Build)
        QNAPP::SetCursorMode(false, kCursorResource);

    // The catalogue is filled and the first restock run on the first visit only. Later visits keep
    // the prices and the order, and the restock timer is not restarted.
    if (FirstVisit) {
        FillCatalogue();
        Restock();
        RestockTimer.Restart();
        FirstVisit = 0;
    }

    ShowPage(0);
    // With SignedOpeningCash the amount prints with a minus sign when negative. Otherwise it
    // prints unsigned in millions, so 2500000 shows "$2.5" over "million".
    if (Design.SignedOpeningCash) {
        PrintCash();
    } else if (TEXTFIELD* cash = CashText.Get()) {
        cash->Print(0, "$%.1f", double(Order.Cash) * 0.000001);
        cash->Print(1, "million");
    }
    if (TEXTFIELD* t = NameText.Get()) {
        t->Print(0, nullptr);
        t->Print(1, nullptr);
    }
    if (TEXTFIELD* t = PriceText.Get())
        t->Print(0, nullptr);
    if (TEXTFIELD* t = CountdownText.Get())
        t->Print(1, "minutes");
    UnitsInCart = 0;
    Selected = nullptr;
    // Buy starts disabled until an added unit brings cash below OpeningCash.
    SetBuyEnabled(false);
    SetPassVisibility(STOREPASS::MAIN);
}

void STORESCREEN::FillCatalogue()
{
    // The catalogue holds at most kMaxCatalogue products. Design products past that are left out,
    // and CatalogueIndex does not find them.
    CatalogueCount = Design.ProductCount < kMaxCatalogue ? Design.ProductCount : kMaxCatalogue;
    for (std::uint32_t i = 0; i < CatalogueCount; ++i) {
        const STOREPRODUCTINFO& info = Design.Products[i];
        // Each entry starts in the regular state until Restock draws its state and price.
        Catalogue[i] = CATALOGUEPRODUCT{info.Type, 0, PRODUCTSTATE::REGULAR, info.Name, info.Category};
    }
}

void STORESCREEN::Update()
{
    // exit_.Step runs first, so a pending Buy or Cancel pops as soon as its click has played.
    exit_.Step();
    // A restock empties the cart and restores cash, so Buy is disabled again and a status line
    // says why.
    if (RestockTimer.Elapsed() > kRestockSeconds) {
        Restock();
        RestockTimer.Restart();
        Post("NEW SHIPMENT - QUANTITIES RESET");
        SetBuyEnabled(false);
    }
    // The + 1 rounds the display up. With 59.4 seconds left it shows 1:00, and with 0.3 left it
    // still shows 0:01, so 0:00 does not appear before the restock. Negative values clamp to 0.
    const double left = kRestockSeconds - RestockTimer.Elapsed() + 1.0;
    const auto whole = std::uint32_t(left > 0.0 ? left : 0.0);
    if (TEXTFIELD* t = CountdownText.Get())
        t->Print(0, "%u:%02u", whole / 60u, whole % 60u);
    // The main pass's visibility is voted every frame. The preview cameras' Animate sets the
    // visibility for their own passes while drawing.
    SetPassVisibility(STOREPASS::MAIN);
}

void STORESCREEN::Leave()
{
    // The order is marked pending on every exit, by Buy or Cancel. After Cancel its quantities are
    // all 0.
    Order.Pending = 1;
    if (Design.Build)
        QNAPP::SetCursorMode(true, 0);
    else
        QNAPP::Cursor = MarketCursor.Get();
    Selected = nullptr;
    // Pivots are rebuilt at each Enter. Clearing them here keeps pointers from this visit out of
    // ShowPage and SelectSlot between visits.
    for (BOOMPIVOT*& p : Pivots)
        p = nullptr;
}

// A linear search by type. kMaxCatalogue is never a valid index, so it means not found.
std::uint32_t STORESCREEN::CatalogueIndex(std::uint32_t type) const
{
    for (std::uint32_t i = 0; i < CatalogueCount; ++i)
        if (Catalogue[i].Type == type)
            return i;
    return kMaxCatalogue;
}

CATALOGUEPRODUCT* STORESCREEN::ProductOfEntry(std::uint32_t entry)
{
    // Entries past the order's count or past its array return null, and so do entries whose type
    // is not in the catalogue.
    if (entry >= Order.ProductCount || entry >= STOREORDER::kMaxProducts)
        return nullptr;
    const std::uint32_t i = CatalogueIndex(Order.Products[entry].ItemType);
    return i < CatalogueCount ? &Catalogue[i] : nullptr;
}

void STORESCREEN::DrawPrice(std::uint32_t i, float r)
{
    if (i >= CatalogueCount)
        return;
    CATALOGUEPRODUCT& p = Catalogue[i];
    // Design.Products[i] pairs with Catalogue[i] because FillCatalogue copied the products in the
    // same order.
    const STOREPRODUCTINFO& info = Design.Products[i];
    const auto base = std::uint32_t(Design.BasePrice(p.Type));
    float factor = 1.0f;
    if (Design.Rule == DRAWRULE::COUNTERMEASURE) {
        if (r < info.Threshold) {
            p.State = PRODUCTSTATE::NOT_AVAILABLE;
        } else if (r >= 1.0f) {
            p.State = PRODUCTSTATE::PREMIUM;
            factor = 0.5f;
        } else if (r <= 0.75f) {
            p.State = PRODUCTSTATE::SALE;
            factor = 0.5f;
        } else {
            p.State = PRODUCTSTATE::REGULAR;
        }
    } else if (r >= 0.8f) {
        p.State = PRODUCTSTATE::PREMIUM;
        factor = 1.5f;
    } else if (r <= 0.2f) {
        p.State = PRODUCTSTATE::SALE;
        factor = 0.5f;
    } else {
        p.State = PRODUCTSTATE::REGULAR;
    }
    // The scaled price is cut down to a whole number.
    p.Price = std::uint32_t(double(base) * double(factor));
}

void STORESCREEN::Restock()
{
    for (std::uint32_t i = 0; i < CatalogueCount; ++i)
        DrawPrice(i, RandomRange(0.0f, 1.0f));
    // Only the first kMaxProducts entries exist, so the count is clamped before the entries are
    // cleared.
    const std::uint32_t entries =
        Order.ProductCount < STOREORDER::kMaxProducts ? Order.ProductCount : STOREORDER::kMaxProducts;
    for (std::uint32_t e = 0; e < entries; ++e) {
        Order.Products[e].Quantity = 0;
        Order.Products[e].UnitPrice = 0;
    }
    UnitsInCart = 0;
    // Cash returns to the amount held on entering, which drops anything spent on the cleared
    // units.
    Order.Cash = OpeningCash;
    if (TEXTFIELD* cash = CashText.Get())
        cash->Print(0, "$%.1f", double(Order.Cash) * 0.000001);
    for (auto& q : Quantities)
        if (TEXTFIELD* t = q.Get())
            t->Print(0, "0");
    // A first visit or a restock with nothing focused has no focus to take.
    if (QNAPP::Focus.Get())
        QNNODE::ClearFocus(nullptr);
    // Deselecting clears the shown name and price, because the price may just have changed.
    DeselectSlot();
}

// Shows order entries first through first + kSlots - 1. For each filled slot it aims the pivot at
// the product, activates it and prints the quantity; the remaining slots are deactivated and
// blanked. With 7 entries, first 6 fills slot 0 only and sets ShownCount to 1.
void STORESCREEN::ShowPage(std::uint32_t first)
{
    PageStart = first;
    const std::uint32_t entries =
        Order.ProductCount < STOREORDER::kMaxProducts ? Order.ProductCount : STOREORDER::kMaxProducts;
    std::uint32_t k = 0;
    for (; k < kSlots && first + k < entries; ++k) {
        const std::uint32_t e = first + k;
        const std::uint32_t i = CatalogueIndex(Order.Products[e].ItemType);
        if (BOOMPIVOT* pivot = Pivots[k]) {
            // A pivot whose product is not in the catalogue is still activated, but it keeps its
            // previous aim.
            if (i < CatalogueCount && i < Design.ProductCount) {
                const STOREPRODUCTINFO& info = Design.Products[i];
                pivot->Aim(info.Height, QNVEC3(info.Pivot[0], info.Pivot[1], info.Pivot[2]), info.Boom);
            }
            pivot->Active = 1;
        }
        if (TEXTFIELD* t = Quantities[k].Get())
            t->Print(0, "%u", Order.Products[e].Quantity);
    }
    ShownCount = k;
    for (; k < kSlots; ++k) {
        if (Pivots[k])
            Pivots[k]->Active = 0;
        if (TEXTFIELD* t = Quantities[k].Get())
            t->Print(0, nullptr);
    }
}

// The overlay pass shows each filled slot's quantity and the one sign that matches its state. The
// main pass shows the texts, buttons, backdrop, blinker and captions. Any other pass hides both
// groups.
void STORESCREEN::SetPassVisibility(STOREPASS pass)
{
    const bool overlay = pass == STOREPASS::OVERLAY;
    const bool main = pass == STOREPASS::MAIN;
    for (std::uint32_t k = 0; k < kSlots; ++k) {
        const CATALOGUEPRODUCT* p = k < ShownCount ? ProductOfEntry(PageStart + k) : nullptr;
        const bool filled = overlay && k < ShownCount;
        Show(Quantities[k].Get(), filled);
        Show(SoonSigns[k].Get(), filled && p && p->State == PRODUCTSTATE::NOT_AVAILABLE);
        Show(PremiumSigns[k].Get(), filled && p && p->State == PRODUCTSTATE::PREMIUM);
        Show(SaleSigns[k].Get(), filled && p && p->State == PRODUCTSTATE::SALE);
    }
    Show(Status.Get(), main);
    Show(CashText.Get(), main);
    Show(NameText.Get(), main);
    Show(PriceText.Get(), main);
    Show(CountdownText.Get(), main);
    Show(BuyButton.Get(), main);
    Show(CancelButton.Get(), main);
    Show(NextPageButton.Get(), main);
    Show(Backdrop.Get(), main);
    Show(Blinker.Get(), main);
    for (auto& c : Captions)
        Show(c.Get(), main);
}

void STORESCREEN::PrintCash()
{
    TEXTFIELD* cash = CashText.Get();
    if (!cash)
        return;
    // Store credit can make cash negative, and that prints with a leading minus: -1500000 shows
    // "-$1.5".
    cash->Print(0, "%s$%.1f", Order.Cash < 0.0f ? "-" : "", std::fabs(double(Order.Cash)) * 0.000001);
    cash->Print(1, "million");
}

// Refuses a unit, in this order, when: the screen is closing; the slot is empty or the product is
// unknown; the entry is at kMaxQuantity or at its nonzero limit; the product is unavailable in a
// non-build store; the cart is full; or cash is short. When cash is short, an entry with store
// credit may still take its first unit. Cash then drops by the current price.
void STORESCREEN::AddUnit(std::uint32_t slot)
{
    if (Closing())
        return;
    const std::uint32_t e = PageStart + slot;
    CATALOGUEPRODUCT* p = slot < ShownCount ? ProductOfEntry(e) : nullptr;
    if (!p) {
        Play("addremove_product_error");
        return;
    }
    STOREPRODUCT& entry = Order.Products[e];
    // A Limit of 0 sets no limit of the entry's own, but kMaxQuantity still applies.
    if (entry.Quantity >= kMaxQuantity || (entry.Limit != 0 && entry.Quantity >= entry.Limit)) {
        Play("addremove_product_error");
        return;
    }
    if (!Design.Build && p->State == PRODUCTSTATE::NOT_AVAILABLE) {
        Error("ITEM NOT AVAILABLE");
        return;
    }
    if (UnitsInCart >= Order.Capacity) {
        Error(Design.FullMessage);
        return;
    }
    // With 1.0m in cash and a 1.5m item that allows credit and has none in the cart, the unit is
    // added and cash becomes -0.5m. A second unit of that item is refused with "OUT OF CASH".
    if (Order.Cash < float(p->Price)) {
        if (!entry.StoreCredit) {
            Error("NO STORE CREDIT ON THIS ITEM");
            return;
        }
        if (entry.Quantity > 0) {
            Error("OUT OF CASH");
            return;
        }
        Post("STORE CREDIT USED");
    }
    ++UnitsInCart;
    ++entry.Quantity;
    if (TEXTFIELD* t = Quantities[slot].Get())
        t->Print(0, "%u", entry.Quantity);
    Order.Cash -= float(p->Price);
    PrintCash();
    // UnitPrice is overwritten with the current price on every add.
    entry.UnitPrice = p->Price;
    Play("addremove_product");
    // Buy is enabled only while something has been spent, that is, while cash is below
    // OpeningCash.
    SetBuyEnabled(Order.Cash < OpeningCash);
}

// Refunds the product's current catalogue price. Empty slots, unknown products and entries already
// at 0 only play the error sound.
void STORESCREEN::RemoveUnit(std::uint32_t slot)
{
    if (Closing())
        return;
    const std::uint32_t e = PageStart + slot;
    CATALOGUEPRODUCT* p = slot < ShownCount ? ProductOfEntry(e) : nullptr;
    if (!p || Order.Products[e].Quantity == 0) {
        Play("addremove_product_error");
        return;
    }
    STOREPRODUCT& entry = Order.Products[e];
    // Enter resets UnitsInCart to 0 while the entries keep their quantities, so the guard stops
    // the count from going below 0.
    if (UnitsInCart > 0)
        --UnitsInCart;
    --entry.Quantity;
    if (TEXTFIELD* t = Quantities[slot].Get())
        t->Print(0, "%u", entry.Quantity);
    Order.Cash += float(p->Price);
    PrintCash();
    Play("addremove_product");
    SetBuyEnabled(Order.Cash < OpeningCash);
}

// Stops the previous pivot's spin before starting the new one, so only the selected preview turns.
// A slot with no product leaves the selection as it is.
void STORESCREEN::SelectSlot(std::uint32_t slot)
{
    CATALOGUEPRODUCT* p = slot < ShownCount ? ProductOfEntry(PageStart + slot) : nullptr;
    if (!p)
        return;
    if (Selected && Selected != Pivots[slot])
        Selected->Spin(false);
    Selected = Pivots[slot];
    if (Selected)
        Selected->Spin(true);
    if (TEXTFIELD* t = NameText.Get()) {
        t->Print(0, "%s", p->Name);
        t->Print(1, "%s", p->Category);
    }
    if (TEXTFIELD* t = PriceText.Get())
        t->Print(0, "$%.1fm", double(p->Price) * 0.000001);
}

void STORESCREEN::DeselectSlot()
{
    if (Selected)
        Selected->Spin(false);
    Selected = nullptr;
    if (TEXTFIELD* t = NameText.Get()) {
        t->Print(0, nullptr);
        t->Print(1, nullptr);
    }
    if (TEXTFIELD* t = PriceText.Get())
        t->Print(0, nullptr);
}

void STORESCREEN::NextPage()
{
    Play("button");
    // Pages step by kSlots and wrap to the start after the last one: with 7 entries the pages
    // start at 0, 3, 6 and then 0 again. When there is only one page nothing is redrawn.
    std::uint32_t next = PageStart + kSlots;
    if (next >= Order.ProductCount)
        next = 0;
    if (next != PageStart)
        ShowPage(next);
}

// Restores the opening cash and empties every entry in the order's array, then leaves once the
// click has played.
void STORESCREEN::Cancel()
{
    if (Closing())
        return;
    QNSOUND* click = Play("button");
    Order.Cash = OpeningCash;
    for (STOREPRODUCT& entry : Order.Products) {
        entry.Quantity = 0;
        entry.UnitPrice = 0;
    }
    UnitsInCart = 0;
    exit_.Begin(click);
}

void STORESCREEN::Buy()
{
    if (Closing())
        return;
    // Buy leaves the order as it stands and only starts the exit.
    exit_.Begin(Play("button"));
}

QNSOUND* STORESCREEN::Play(const char* sound)
{
    // LastSound and SoundCount record every request, even one that no view plays.
    LastSound = sound;
    ++SoundCount;
    QNVIEW* view = GetView(0);
    return view ? PlayScreenSound(view->Root, sound) : nullptr;
}

void STORESCREEN::Post(const char* message)
{
    LastMessage = message;
    if (QNQUEUEDMESSAGE* status = Status.Get())
        status->Post("%s", message);
}

// Plays the error sound, then posts the message to the status line.
void STORESCREEN::Error(const char* message)
{
    Play("addremove_product_error");
    Post(message);
}

void STORESCREEN::SetBuyEnabled(bool on)
{
    // Property 18 is 0 to enable and 1 to disable.
    if (STOREBUTTON* buy = BuyButton.Get())
        buy->BroadcastProperty18(on ? 0 : 1, false);
}
