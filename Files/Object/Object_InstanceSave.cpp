// The instance's save form: its fields as a fixed sequence of typed values, then its variables.
#include <initializer_list>

#include "Files/Animation/Animation_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_SaveForm.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"

void CInstance::Save(IBuffer* buffer) {
  if (i_bboxdirty != 0) ComputeBoundingBox();
  SaveForm_Int(buffer, i_id);
  SaveForm_Int(buffer, i_deactivated);
  SaveForm_Int(buffer, i_objindex);
  SaveForm_Int(buffer, i_spriteindex);
  for (float f : {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha})
    SaveForm_Float(buffer, f);
  SaveForm_Colour(buffer, static_cast<uint32_t>(i_imageblend));
  SaveForm_Int(buffer, i_maskindex);
  SaveForm_Float(buffer, i_depth);
  SaveForm_Int(buffer, i_precise);
  for (float f : {i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction,
                  i_gravitydir, i_gravity, i_hspeed, i_vspeed})
    SaveForm_Float(buffer, f);
  // The box in the form's order: left, right, top, bottom.
  for (int32_t side : {i_bbox[0], i_bbox[2], i_bbox[1], i_bbox[3]}) SaveForm_Int(buffer, side);
  for (int32_t flag : {i_visible, i_solid, i_persistent}) SaveForm_Int(buffer, flag);
  for (int32_t timer : i_timer) SaveForm_Int(buffer, timer);
  SaveForm_Int(buffer, i_marked);
  SaveForm_Int(buffer, i_pathindex);
  for (float f : {i_pathposition, i_pathpositionprevious, i_pathspeed, i_pathscale, i_pathorientation})
    SaveForm_Float(buffer, f);
  SaveForm_Int(buffer, i_pathend);
  SaveForm_Float(buffer, i_pathxstart);
  SaveForm_Float(buffer, i_pathystart);
  SaveForm_Int(buffer, i_timelineindex);
  for (float f : {i_timelineprevious, i_timelineposition, i_timelinespeed}) SaveForm_Float(buffer, f);
  for (int32_t flag : {i_timelinerunning, i_timelineloop, i_wasoutside}) SaveForm_Int(buffer, flag);
  i_variables->Save(buffer);
}

bool CInstance::Load(IBuffer* buffer, bool join) {
  SaveFormReader in(buffer);
  i_id = in.Int();
  i_deactivated = in.Flag() ? 1 : 0;
  int32_t objectIndex = in.Int();
  if (!in.Ok()) return false;
  // The object's own settings come first; the form's fields then replace them. An object that no longer
  // exists leaves the instance without one, as object_delete does.
  SetObjectIndex(objectIndex, join && i_deactivated == 0);
  i_spriteindex = in.Int();  // as stored, without the sprite setter
  // A skeleton state made for the object's sprite goes when the stored sprite is another, which gets its own.
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  if (i_skeleton != nullptr &&
      (sprite == nullptr || sprite->skeleton == nullptr || sprite->skeleton->Data() != i_skeleton->Data())) {
    delete i_skeleton;
    i_skeleton = nullptr;
  }
  GetSkeleton();
  for (float* f : {&i_imageindex, &i_imagespeed, &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha})
    *f = in.Float();
  i_imageblend = static_cast<int32_t>(in.Colour());
  i_maskindex = in.Int();
  i_depth = in.Float();
  i_precise = in.Flag() ? 1 : 0;
  for (float* f : {&i_x, &i_y, &i_xstart, &i_ystart, &i_xprevious, &i_yprevious, &i_direction, &i_speed, &i_friction,
                   &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed})
    *f = in.Float();
  for (int32_t* side : {&i_bbox[0], &i_bbox[2], &i_bbox[1], &i_bbox[3]}) *side = in.Int();
  for (uint8_t* flag : {&i_visible, &i_solid, &i_persistent}) *flag = in.Flag() ? 1 : 0;
  for (int32_t& timer : i_timer) timer = in.Int();
  i_marked = in.Flag() ? 1 : 0;
  if (i_marked != 0) g_InstancesMarked = 1;
  i_pathindex = in.Int();
  for (float* f : {&i_pathposition, &i_pathpositionprevious, &i_pathspeed, &i_pathscale, &i_pathorientation})
    *f = in.Float();
  i_pathend = in.Int();
  i_pathxstart = in.Float();
  i_pathystart = in.Float();
  i_timelineindex = in.Int();
  for (float* f : {&i_timelineprevious, &i_timelineposition, &i_timelinespeed}) *f = in.Float();
  for (uint8_t* flag : {&i_timelinerunning, &i_timelineloop, &i_wasoutside}) *flag = in.Flag() ? 1 : 0;
  if (!in.Ok()) return false;
  return i_variables->Load(buffer);
}
