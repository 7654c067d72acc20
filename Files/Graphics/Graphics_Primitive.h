// The current draw colour and alpha, the shared colour helpers, the untextured shapes of the 2D drawing
// built-ins and the user-built primitive, all turned into batcher vertices at once.
#pragma once

#include <cstdint>

// Declares the shared data and entry points for turning 2D shape calls into coloured vertices. The
// helpers convert script colours to the 0xAARRGGBB form that both vertex types store. The draw
// colour and alpha are globals, as are the circle tables and the primitive under construction, so
// a call that changes one affects the calls that read it later. Shapes come in pairs: the plain
// form takes no colour argument, while the Colour form is given its colours by the caller.
struct TexturePageEntry;

// Batcher vertices: 16 bytes (position and 0xAARRGGBB colour) and 24 bytes (plus u, v).
struct Vertex16 {
  float x, y, z;
  uint32_t colour;
};
// The members are all four bytes wide, so no padding creeps in: 3 * 4 + 4 + 2 * 4 = 24 bytes.
// Adding or reordering a member breaks the layout that the batcher expects.
struct Vertex24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// Sizes the array inside UserPrimitive, so the valid vertex indices run from 0 to 1000.
constexpr int32_t kPrimitiveVertexLimit = 1001;

// The vertices sit inside the struct rather than behind a pointer: 1001 * 24 = 24024 bytes. Keep
// it out of local variables and don't copy it casually.
struct UserPrimitive {
  int32_t kind;
  int32_t count;
  int32_t texture;  // texture id, -1 none
  const TexturePageEntry* pageEntry;
  float pageWidth, pageHeight;
  Vertex24 vertices[kPrimitiveVertexLimit];
};

extern uint32_t g_DrawColour;  // 0xAARRGGBB; its top byte always equals g_DrawAlpha
// Code that writes this must also rewrite the top byte of g_DrawColour, or the two stop agreeing.
extern uint32_t g_DrawAlpha;   // 0..255
extern float g_PixelOffset[2];
extern int32_t g_CirclePrecision;
// 65 entries leave room for indices 0 to 64 inclusive.
extern float g_CircleCos[65], g_CircleSin[65];
// There is a single instance, so only one user-built primitive can be in progress at a time.
extern UserPrimitive g_Primitive;

// Colour helpers. Script colours are 0x00BBGGRR.
uint32_t GR_MakeARGB(uint32_t colour, uint32_t alpha);
// Takes alpha as a float, where GR_MakeARGB takes it as an integer; mixing them up compiles
// silently through implicit conversion.
uint32_t Colour_MakeARGB(uint32_t colour, float alpha);
uint32_t GR_AlphaToByte(float alpha);
uint32_t GR_MakeColourRGB(uint8_t red, uint8_t green, uint8_t blue);
uint32_t GR_MergeColour(uint32_t a, uint32_t b, float amount);
float GR_Floor(float value);

// Draw state.
void GR_Draw_SetColour(uint32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();
float GR_Draw_GetAlpha();
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
void GR_Draw_SetCirclePrecision(int32_t precision);
void GR_Draw_Init();

// Shapes.
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint8_t outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, uint8_t outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, uint8_t outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, uint8_t outline);
void GR_Draw_Circle(float x, float y, float radius, uint8_t outline);
void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centreColour, uint32_t edgeColour, uint8_t outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, uint8_t outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centreColour, uint32_t edgeColour,
                           uint8_t outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint8_t outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                             uint32_t centreColour, uint32_t edgeColour, uint8_t outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
void GR_Draw_Button(float x1, float y1, float x2, float y2, uint8_t up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t colourAt0,
                       uint32_t colourAt50, uint32_t colourAt100, int32_t direction, bool showBack, bool showBorder);

// The user-built primitive.
void GR_Primitive_Begin(int32_t kind, int32_t textureHandle);
void GR_Primitive_Vertex(float x, float y);
void GR_Primitive_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Primitive_VertexTexture(float x, float y, float u, float v);
void GR_Primitive_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Primitive_End();
