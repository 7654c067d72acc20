// Opening the device for the main window, its adapters, the Intel adaptation, the reset that applies a new
// window mode, size, anti-aliasing level or vsync, and shut-down.
#include "Files/Graphics/Graphics_Device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexBuffer.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Platform/MemoryManager.h"

// Opens the rendering device on the main window, reshapes it when window settings change, and
// takes it down again. GR_D3D_Init limits the size to the screen, has GR_D3D_CreateDevice do the
// opening, then prepares matrices, textures and cached states. Later changes are requested through
// globals such as g_AntialiasLevel, g_Vsync, g_Fullscreen and g_WindowWantedSize, which
// GR_D3D_Reset turns into g_PresentParams for Device_Reset. GR_D3D_ResetDevice frees the surfaces
// before that step, while GR_D3D_LeaveFullscreen closes and reopens an open scene around it.
// GR_Shutdown releases resources first, then the device and its interface.
AdapterInfo* g_Adapters = nullptr;
int32_t g_AdapterCount = 0;

uint8_t g_UsePlainD3D9 = 1;
int32_t g_ResourcePool = kPoolManaged;
// Kept between resets: GR_D3D_Reset rewrites the size, mode, vsync, swap effect and sample count,
// while the depth format chosen at creation carries over.
DevicePresentParams g_PresentParams;
DeviceCaps g_DeviceCaps;
int32_t g_BackBufferWidth = 640, g_BackBufferHeight = 480;
uint8_t g_Vsync = 0;
int32_t g_AntialiasLevel = 0;
int32_t g_SwapEffect = 3;
// The supported sample counts added up as bits: 2, 4 and 8 give 14.
int32_t g_AntialiasSupport = 0;
int32_t g_MaxRenderTargets = 1;
uint8_t g_KeepAspect = 0;
uint8_t g_ManualClears = 0, g_SmallBuffers = 0;
// -1 means that the texture has not been made, which GR_D3D_MakeWhiteTexture and GR_Shutdown both
// test.
int32_t g_WhiteTextureSlot = -1;
CDeviceTexture* g_WhiteTexture = nullptr;

namespace {

constexpr int32_t kSwapDiscard = 1, kSwapCopy = 3;

void FreeAdapters() {
  // The mode lists hang from the adapter records, so they must be freed before the array that
  // holds their pointers.
  for (int32_t i = 0; i < g_AdapterCount; ++i) MemoryManager_Free(g_Adapters[i].modes);
  MemoryManager_Free(g_Adapters);
  g_Adapters = nullptr;
  g_AdapterCount = 0;
}

void FillAdapter(AdapterInfo* info, int32_t adapter) {
  DeviceAdapterIdentifier identifier;
  Device_GetAdapterIdentifier(adapter, &identifier);
  std::memcpy(info->description, identifier.description, sizeof info->description);
  std::memcpy(info->deviceName, identifier.deviceName, sizeof info->deviceName);
  char16_t* wide = Common_WidenString(info->deviceName);
  size_t i = 0;
  // The last of the 512 places is kept for the terminator, so at most 511 characters are copied; a
  // null result gives an empty name.
  for (; wide != nullptr && wide[i] != 0 && i + 1 < 512; ++i) info->deviceNameWide[i] = wide[i];
  info->deviceNameWide[i] = 0;
  MemoryManager_Free(wide);
  info->ordinal = adapter;

  DeviceDisplayMode desktop;
  if (Device_GetAdapterDisplayMode(adapter, &desktop)) {
    info->desktopX = 0;
    info->desktopY = 0;
    info->desktopWidth = desktop.width;
    info->desktopHeight = desktop.height;
    info->desktopBits = desktop.bitsPerPixel;
    info->desktopFrequency = desktop.refreshRate;
  } else {
    info->desktopX = info->desktopY = 0;
    // An adapter that does not report its desktop mode is recorded as 640 x 480 with 8 bits at 60
    // Hz, so that the fields are always filled.
    info->desktopWidth = 640;
    info->desktopHeight = 480;
    info->desktopBits = 8;
    info->desktopFrequency = 60;
  }

  // Two passes over the modes: the first counts those of 16 or 32 bits to size the array, the
  // second fills it.
  int32_t total = Device_GetAdapterModeCount(adapter), count = 0;
  DeviceDisplayMode mode;
  for (int32_t m = 0; m < total; ++m)
    if (Device_GetAdapterMode(adapter, m, &mode) && (mode.bitsPerPixel == 32 || mode.bitsPerPixel == 16)) ++count;
  info->modes = count > 0 ? static_cast<DisplayModeInfo*>(MEM_ALLOC(sizeof(DisplayModeInfo) * count, true)) : nullptr;
  info->modeCount = 0;
  // The bound on count keeps the second pass inside the array even if the device lists more modes
  // than before.
  for (int32_t m = 0; m < total && info->modeCount < count; ++m) {
    if (!Device_GetAdapterMode(adapter, m, &mode) || (mode.bitsPerPixel != 32 && mode.bitsPerPixel != 16)) continue;
    DisplayModeInfo& out = info->modes[info->modeCount++];
    out.width = static_cast<uint16_t>(mode.width);
    out.height = static_cast<uint16_t>(mode.height);
    out.bitsPerPixel = static_cast<uint8_t>(mode.bitsPerPixel);
    out.refreshRate = static_cast<uint8_t>(mode.refreshRate);
    // This is the number in the device's own list, not in the filtered one: if mode 0 is skipped,
    // the first entry here has number 1.
    out.modeNumber = static_cast<uint16_t>(m);
    out.adapter = adapter;
  }
}

void ApplyWantedVsync(DevicePresentParams* params) { params->waitForVsync = g_Vsync != 0; }

}  // namespace

bool GR_D3D_DeviceExists() { return Device_Exists(); }

bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t options) {
  int32_t screenWidth = GR_D3D_DisplayGetWidth(), screenHeight = GR_D3D_DisplayGetHeight();
  // A game 1920 wide on a screen 1366 wide gets 1366. A screen size of 0 or less counts as unknown
  // and sets no limit.
  g_ScreenWidth = screenWidth > 0 ? std::min(width, screenWidth) : width;
  g_ScreenHeight = screenHeight > 0 ? std::min(height, screenHeight) : height;
  int32_t depth = GR_D3D_DisplayGetColourDepth();
  // A depth that cannot be read (no display at all) is left to the device creation to report.
  if (depth != -1 && depth != 16 && depth != 32) {
    GR_D3D_ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  // The result is held until the end because the set-up below runs either way; the flush and
  // viewport check for themselves that a device exists.
  bool result = GR_D3D_CreateDevice(window, g_ScreenWidth, g_ScreenHeight, options);
  Matrix identity;
  Matrix_Identity(&identity);
  GR_D3D_SetMatrix(kMatrixWorld, identity);
  GR_Texture_ResetTable();
  GR_D3D_SettingsInit();
  GR_D3D_Clear(0, 1.0f, 0, 7);
  if (Device_Exists()) {
    GR_Batch_Flush();
    // The back buffer's size is used, not the one asked for, because a full-screen start replaces
    // it with the desktop's.
    GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  }
  GR_SetViewProjection(0.0f, 0.0f, static_cast<float>(g_BackBufferWidth), static_cast<float>(g_BackBufferHeight), 0.0f);
  GR_D3D_InitState();
  GR_D3D_MakeWhiteTexture();
  return result;
}

void GR_D3D_MakeWhiteTexture() {
  if (g_WhiteTextureSlot != -1) return;
  // All four bytes are equal, so the channel order of the texture does not matter.
  const uint32_t white = 0xFFFFFFFF;
  g_WhiteTextureSlot = GR_Texture_CreateFromPixels(1, 1, &white, 4);
  if (g_WhiteTextureSlot >= 0) g_WhiteTexture = GR_Texture_GetRecord(g_WhiteTextureSlot);
}

bool GR_D3D_CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t options) {
  // No compositor library to load here: the plain interface and the managed pool are used.
  g_UsePlainD3D9 = 1;
  g_Vsync = (options & kStartVsync) != 0;
  g_StartInterpolation = (options & kStartInterpolation) != 0;
  for (uint8_t& stage : g_TextureInterpolation) stage = g_StartInterpolation;
  // Either the start option or the command line is enough to ask for software vertices.
  bool software = (options & kStartSoftwareVertices) != 0 || g_RunOptions.softwareVertexProcessing;
  uint32_t behaviour =
      software ? (kBehaviourSoftwareVertices | kBehaviourKeepFpu) : (kBehaviourHardwareVertices | kBehaviourKeepFpu);
  g_KeepAspect = (options & kStartKeepAspect) != 0;

  g_Console->Output("Create D3D9 interface\n");
  if (!Device_CreateInterface(window)) {
    GR_D3D_ShowMessage("Failed to create Direct3D 9 device");
    return false;
  }
  g_ResourcePool = kPoolManaged;

  g_Console->Output("Enumerate Adapters\n");
  // The adapter list must exist before the next two calls, which both read its first entry.
  GR_D3D_EnumAdapters();
  GR_D3D_CheckIntelAdapter();
  // Only the adapter number is taken from the mode found; it is 0 when the list is empty.
  int32_t adapter = GR_D3D_FindDisplayMode(width, height).adapter;

  bool fullscreen = (options & kStartFullscreen) != 0;
  if (fullscreen && g_AdapterCount > 0) {
    // Full screen keeps the desktop's resolution and ignores the size passed in.
    width = g_Adapters[0].desktopWidth;
    height = g_Adapters[0].desktopHeight;
  }
  g_Console->Output("Selected Resolution: %dx%d\n", width, height);
  g_Console->Output("Get Current Desktop Display Mode\n");
  DeviceDisplayMode desktop;
  if (!Device_GetAdapterDisplayMode(adapter, &desktop)) {
    GR_D3D_ShowMessage("Failed to retrieve display mode.");
    return false;
  }

  g_Console->Output("Prepare to create device\n");
  g_PresentParams = DevicePresentParams{};
  g_PresentParams.backBufferWidth = width;
  g_PresentParams.backBufferHeight = height;
  g_PresentParams.backBufferFormat = kFormatARGB8;
  g_PresentParams.multiSampleType = 0;
  g_PresentParams.swapEffect = kSwapCopy;
  g_PresentParams.windowed = !fullscreen;
  g_PresentParams.depthStencilFormat = kFormatD24S8;
  ApplyWantedVsync(&g_PresentParams);
  g_AntialiasLevel = 0;
  g_SwapEffect = kSwapCopy;
  g_Fullscreen = fullscreen;

  g_Console->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                    software ? "Software vertex processing" : "Hardware vertex processing");
  // The second attempt lowers every demand at once: a 16-bit depth buffer, the discard swap effect
  // and software vertices. If that fails too the process ends, so a false result means that the
  // interface or the desktop mode was not available.
  if (!Device_Create(adapter, behaviour, g_PresentParams)) {
    g_PresentParams.depthStencilFormat = kFormatD16;
    g_PresentParams.swapEffect = kSwapDiscard;
    g_Console->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
    if (!Device_Create(adapter, kBehaviourSoftwareVertices | kBehaviourKeepFpu, g_PresentParams)) {
      GR_D3D_ShowMessage(
          "Failed to create Direct3D Screen requirements and that your drivers are up-to-date. If your graphics card "
          "has little memory, try switching your computer to a lower resolution.");
      std::fflush(stdout);
      std::exit(1);
    }
  }

  g_Console->Output("Creating screen render target\n");
  g_BackBufferWidth = width;
  g_BackBufferHeight = height;
  g_Console->Output("Get Device Caps\n");
  Device_GetDeviceCaps(adapter, &g_DeviceCaps);

  g_AntialiasSupport = 0;
  // Each sample count is a power of two and so serves as its own bit in the mask.
  for (int32_t samples : {2, 4, 8, 16})
    if (Device_CheckMultiSampleType(0, true, samples)) g_AntialiasSupport |= samples;

  g_MaxRenderTargets = std::min(g_DeviceCaps.simultaneousRenderTargets, 4);
  // -1 marks that no size change is waiting for the next reset.
  g_WindowWantedSize = {-1, -1};
  g_Console->Output("Graphics initialisation end...\n");
  return true;
}

void GR_D3D_EnumAdapters() {
  FreeAdapters();
  int32_t count = Device_GetAdapterCount();
  if (count <= 0) return;
  g_Adapters = static_cast<AdapterInfo*>(MEM_ALLOC(sizeof(AdapterInfo) * count, true));
  for (int32_t adapter = 0; adapter < count; ++adapter) {
    DeviceCaps caps;
    // Adapters without hardware support are skipped and the kept ones packed together, so an index
    // need not equal the adapter number: if adapter 0 is skipped, g_Adapters[0].ordinal is 1.
    if (!Device_GetDeviceCaps(adapter, &caps) || !caps.hardwareDevice) continue;
    FillAdapter(&g_Adapters[g_AdapterCount++], adapter);
  }
}

void GR_D3D_CheckIntelAdapter() {
  // vanillaGraphics turns off only the detection by name; intelGraphics1 below sets both switches
  // regardless of it.
  if (!g_RunOptions.vanillaGraphics && g_AdapterCount > 0) {
    std::string description = g_Adapters[0].description;
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : description) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (description.find("intel") != std::string::npos) {
      g_ManualClears = 1;
      g_SmallBuffers = 1;
      g_Console->Output("Switching to manual clears\n");
    }
  }
  if (g_RunOptions.intelGraphics1) {
    g_ManualClears = 1;
    g_SmallBuffers = 1;
  }
}

DisplayModeInfo GR_D3D_FindDisplayMode(int32_t width, int32_t height) {
  DisplayModeInfo found = {};
  // With no adapters the result is all zero.
  if (g_AdapterCount == 0) return found;
  const AdapterInfo& first = g_Adapters[0];
  // The desktop mode is the answer unless the first adapter lists the exact size. Its first match
  // wins, whatever the colour depth or refresh rate.
  found.width = static_cast<uint16_t>(first.desktopWidth);
  found.height = static_cast<uint16_t>(first.desktopHeight);
  found.bitsPerPixel = static_cast<uint8_t>(first.desktopBits);
  found.refreshRate = static_cast<uint8_t>(first.desktopFrequency);
  found.adapter = first.ordinal;
  for (int32_t i = 0; i < first.modeCount; ++i) {
    if (first.modes[i].width == width && first.modes[i].height == height) return first.modes[i];
  }
  return found;
}

bool GR_D3D_Reset() {
  // A size no window can have (window_set_size given a size below 1, or NaN) is not applied: the window
  // keeps its size, as if none was asked for.
  if (g_WindowWantedSize.width < 1 || g_WindowWantedSize.height < 1) g_WindowWantedSize = {-1, -1};
  // Coming back from full screen restores the remembered window size unless another was asked for;
  // either way it is used up here.
  if (!g_Fullscreen && g_WindowedSize.width != -1) {
    if (g_WindowWantedSize.width == -1) g_WindowWantedSize = g_WindowedSize;
    g_WindowedSize = {-1, -1};
  }
  g_Console->Output("--Reset Begin\n");
  g_Console->Output("Restore Target\n");
  if (!Device_Exists()) return false;
  // Done before the reset so that no pushed render target is still in use when the back buffer is
  // replaced.
  GR_D3D_PopAllRenderTargets();
  g_Console->Output("Check Display Mode\n");
  DeviceDisplayMode desktop;
  if (!Device_GetAdapterDisplayMode(0, &desktop)) return false;
  // A level the adapter does not support falls back to none, together with the swap effect that
  // goes with none.
  if (!Device_CheckMultiSampleType(0, true, g_AntialiasLevel)) {
    g_AntialiasLevel = 0;
    g_SwapEffect = kSwapCopy;
  }
  ApplyWantedVsync(&g_PresentParams);

  g_Console->Output("Free Screen Texture\n");
  g_Console->Output("Toggle Fullscreen/windowed mode settings\n");
  // Remembered once because the later steps depend on whether a size was asked for.
  bool wanted = g_WindowWantedSize.width != -1;
  WindowSize size = wanted ? g_WindowWantedSize : WindowSize{g_BackBufferWidth, g_BackBufferHeight};
  if (!g_Fullscreen) {
    Window_SetStyle(g_SavedWindowStyle | kWindowStyleVisible);
    g_PresentParams.windowed = true;
    if (!wanted) {
      size = g_GameWindowSize;
      g_ClientSize = size;
    }
  } else {
    // The style is saved only on the change from window to full screen; a further reset in full
    // screen would otherwise save the popup style over it.
    if (g_PresentParams.windowed) g_SavedWindowStyle = g_WindowStyle & ~kWindowStyleVisible;
    g_PresentParams.windowed = false;
    Window_SetStyle(kWindowStylePopup | kWindowStyleVisible);
    // In full screen the desktop size wins over any size asked for.
    if (g_AdapterCount > 0) size = {g_Adapters[0].desktopWidth, g_Adapters[0].desktopHeight};
    g_BackBufferWidth = size.width;
    g_BackBufferHeight = size.height;
  }

  g_PresentParams.multiSampleType = g_AntialiasLevel;
  g_PresentParams.swapEffect = g_SwapEffect;
  g_PresentParams.backBufferWidth = size.width;
  g_PresentParams.backBufferHeight = size.height;
  g_Console->Output("Execute Reset()\n");
  if (!Device_Reset(g_PresentParams)) {
    g_Console->Output("Reset() Failed: %X\n", Device_GetLastError());
    // The globals are lowered along with the parameters, so that later resets do not ask again for
    // the combination that failed.
    g_AntialiasLevel = 0;
    g_SwapEffect = kSwapDiscard;
    g_PresentParams.multiSampleType = 0;
    g_PresentParams.swapEffect = kSwapDiscard;
    g_Console->Output("Change SWAP+Multisample type effect, try Reset() again\n");
    if (!Device_Reset(g_PresentParams)) return false;
  }

  if (wanted) {
    if (!g_Fullscreen) {
      g_BackBufferWidth = g_WindowWantedSize.width;
      g_BackBufferHeight = g_WindowWantedSize.height;
    }
    GR_SetScreenSize(g_BackBufferWidth, g_BackBufferHeight);
  }
  if (!g_Fullscreen) {
    g_Console->Output("WindowedMode: Setup window prefs\n");
    // From here the game's window size rules: the client area, back buffer and screen size all
    // follow it.
    if (wanted) g_GameWindowSize = g_WindowWantedSize;
    g_ClientSize = g_GameWindowSize;
    g_BackBufferWidth = g_GameWindowSize.width;
    g_BackBufferHeight = g_GameWindowSize.height;
    if (!g_WindowPlacedByGame) {
      int32_t screenWidth = GR_D3D_DisplayGetWidth(), screenHeight = GR_D3D_DisplayGetHeight();
      // Centres the window: 640 x 480 on a screen of 1920 x 1080 goes to (640, 300).
      int32_t x = (screenWidth - g_BackBufferWidth) / 2, y = (screenHeight - g_BackBufferHeight) / 2;
      Window_SetClientRect(x, y, g_BackBufferWidth, g_BackBufferHeight);
    }
    GR_SetScreenSize(g_BackBufferWidth, g_BackBufferHeight);
  } else if (wanted) {
    // In full screen the asked size is only remembered; a later reset to windowed mode uses it if
    // no other size is given.
    g_GameWindowSize = g_WindowWantedSize;
  }

  // A position set by the game holds off the centring for one reset only.
  g_WindowPlacedByGame = 0;
  GR_D3D_Clear(0, 1.0f, 0, 7);
  g_WindowWantedSize = {-1, -1};
  g_Console->Output("--Reset End\n");
  GR_D3D_SettingsInit();
  return true;
}

bool GR_D3D_ResetDevice() {
  g_Console->Output("Free all surfaces\n");
  // Direct3D 9 refuses a reset while resources in its default pool exist, so the surfaces go
  // first. They are gone even when the reset then fails.
  GR_Surface_FreeAll();
  g_Console->Output("Graphics::Reset()\n");
  if (!GR_D3D_Reset()) return false;
  g_Console->Output("Graphics::Clear()\n");
  GR_D3D_Clear(0, 1.0f, 0, 7);
  g_Console->Output("D3D Settings Init\n");
  GR_D3D_SettingsInit();
  return true;
}

void GR_D3D_SetAntialias(int32_t level) {
  // Any other level, such as 1 or 3, means none. Support is not tested here but in GR_D3D_Reset,
  // which also puts the choice into effect.
  if (level == 2 || level == 4 || level == 8 || level == 16) {
    g_AntialiasLevel = level;
    // Direct3D 9 allows multisampling only with the discard swap effect, so the two are changed
    // together.
    g_SwapEffect = kSwapDiscard;
  } else {
    g_AntialiasLevel = 0;
    g_SwapEffect = kSwapCopy;
  }
}

// Takes effect at the next reset, when the flag is copied into the present parameters.
void GR_D3D_SetVsync(bool on) { g_Vsync = on; }

void GR_D3D_LeaveFullscreen() {
  GR_D3D_ShowWindowFirstTime();
  if (!g_Fullscreen) return;
  // Must be cleared before the reset, which chooses window style and size by this flag.
  g_Fullscreen = 0;
  // Noted before the frame is finished, so that a scene is started again only if one was open.
  bool sceneOpen = g_SceneDepth != 0;
  if (sceneOpen) GR_D3D_Finish_Frame(false);
  GR_D3D_Reset();
  if (sceneOpen) GR_D3D_Start_Frame();
}

bool GR_D3D_ShowWindowFirstTime() {
  // Only a window that exists can be shown; until then the flag waits.
  if (!g_WindowShownFlag || g_MainWindow == nullptr) return false;
  Window_Show();
  ProcessMessages();
  // Cleared only once the window has been shown, so a call made too early leaves the request
  // standing and later calls do nothing.
  g_WindowShownFlag = 0;
  return true;
}

bool GR_D3D_ShadersSupported() {
  // The major version is in the high byte, so 0x200 asks for version 2.0 of both shader kinds.
  return g_DeviceCaps.vertexShaderVersion >= 0x200 && g_DeviceCaps.pixelShaderVersion >= 0x200;
}

void GR_D3D_InitState() {
  g_SceneDepth = 0;
  // Filled with 0xFF bytes and not zeros, because 0 is a real value for many states and would look
  // as if it were already set.
  std::memset(g_DeviceRenderStates, 0xFF, sizeof g_DeviceRenderStates);
  std::memset(g_DeviceSamplerStates, 0xFF, sizeof g_DeviceSamplerStates);
}

void GR_Shutdown() {
  // Everything made on the device is given up before GR_D3D_Release destroys the device itself.
  GR_Surface_FreeAll();
  if (g_WhiteTextureSlot != -1) {
    GR_Texture_Free(g_WhiteTextureSlot);
    // Back to -1 so that a later GR_D3D_Init makes the texture anew.
    g_WhiteTextureSlot = -1;
    g_WhiteTexture = nullptr;
  }
  VertexBuffer_ReleaseAll();
  GR_VB_FreeAll();
  GR_D3D_Release();
}

void GR_D3D_Release() {
  GR_D3D_PopAllRenderTargets();
  // The device goes before the interface that created it.
  Device_Release();
  Device_ReleaseInterface();
  FreeAdapters();
  g_SceneDepth = 0;
  g_WindowedSize = {-1, -1};
}

int GR_D3D_ShowMessage(const char* text) { return VCL_ErrorMessageBox(text); }

void GR_Display_Init() {}
