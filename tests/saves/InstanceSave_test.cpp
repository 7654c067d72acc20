// The instance's save form: every field and the variables come back, the box is fresh when it was dirty,
// and a form cut short anywhere is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Variable/Variable_List.h"

namespace {

// Save starts in 16 bytes and the buffer grows as needed; m_position then counts the bytes
// written, so the copy leaves out spare capacity past the end of the form.
std::vector<uint8_t> SavedForm(CInstance* instance) {
  Buffer_Standard buffer(16, kBufferGrow, 1);
  instance->Save(&buffer);
  return {buffer.m_data, buffer.m_data + buffer.m_position};
}

// Gives the number fields differing values, so a field that is skipped or swapped with a neighbour
// shows up when the form is compared.
std::unique_ptr<CInstance> Filled() {
  auto instance = std::make_unique<CInstance>(10.5f, 20.25f, 100007, 4321, false);
  CInstance& i = *instance;
  // Steps of 1.25 are exact in a float, so the values can be compared with ==: 1.5, 2.75, 4.0 and
  // so on up to 35.25 for the last field.
  float next = 1.5f;
  for (float* f : {&i.i_imageindex, &i.i_imagespeed, &i.i_imagescalex, &i.i_imagescaley, &i.i_imageangle,
                   &i.i_imagealpha, &i.i_depth, &i.i_xstart, &i.i_ystart, &i.i_xprevious, &i.i_yprevious,
                   &i.i_direction, &i.i_speed, &i.i_friction, &i.i_gravitydir, &i.i_gravity, &i.i_hspeed, &i.i_vspeed,
                   &i.i_pathposition, &i.i_pathpositionprevious, &i.i_pathspeed, &i.i_pathscale,
                   &i.i_pathorientation, &i.i_pathxstart, &i.i_pathystart, &i.i_timelineprevious,
                   &i.i_timelineposition, &i.i_timelinespeed}) {
    *f = next;
    next += 1.25f;
  }
  int32_t whole = 3;
  for (int32_t* n : {&i.i_spriteindex, &i.i_maskindex, &i.i_pathindex, &i.i_pathend, &i.i_timelineindex})
    *n = whole++;
  // The count runs on from the five fields above, which took 3 to 7, so the first timer gets 8.
  for (int32_t& timer : i.i_timer) timer = whole++;
  i.i_imageblend = static_cast<int32_t>(0xFF123456u);
  i.i_bbox[0] = -1;  // left, top, right, bottom
  i.i_bbox[1] = -2;
  i.i_bbox[2] = 30;
  i.i_bbox[3] = 40;
  // Marked clean, so that Save writes the box set by hand here instead of computing another.
  i.i_bboxdirty = 0;
  i.i_precise = i.i_visible = i.i_persistent = i.i_marked = i.i_timelinerunning = i.i_wasoutside = 1;
  i.i_solid = i.i_timelineloop = 0;
  ScriptValue v;
  ScriptValue_InitReal(&v, 42);
  i.i_variables->Set(Code_Variable_FindOrAddUser("save_test_hp"), kArrayNoIndex, &v);
  ScriptValue_InitString(&v, "named");
  i.i_variables->Set(Code_Variable_FindOrAddUser("save_test_name"), kArrayNoIndex, &v);
  ScriptValue_Free(&v);
  return instance;
}

}  // namespace

TEST(InstanceSave, EveryFieldAndVariableComesBack) {
  std::unique_ptr<CInstance> original = Filled();
  std::vector<uint8_t> form = SavedForm(original.get());
  // Exactly as large as the form, so a read too many has no spare bytes to use. The memcpy leaves
  // m_position alone, and Load starts at the first byte.
  Buffer_Standard buffer(static_cast<int32_t>(form.size()), kBufferFixed, 1);
  std::memcpy(buffer.m_data, form.data(), form.size());
  // Built from zeros, so the id, object and position checked below can only come from the form.
  CInstance loaded(0, 0, 0, 0, false);
  ASSERT_TRUE(loaded.Load(&buffer, false));
  EXPECT_EQ(buffer.m_position, static_cast<int32_t>(form.size()));
  EXPECT_EQ(loaded.i_id, 100007);
  EXPECT_EQ(loaded.i_objindex, 4321);
  EXPECT_EQ(loaded.i_x, 10.5f);
  EXPECT_EQ(loaded.i_bbox[1], -2);  // the form's order (left, right, top, bottom) maps back
  EXPECT_EQ(loaded.i_bbox[2], 30);
  EXPECT_EQ(static_cast<uint32_t>(loaded.i_imageblend), 0xFF123456u);
  EXPECT_EQ(loaded.i_marked, 1);
  EXPECT_EQ(loaded.i_solid, 0);
  ScriptValue out;
  ASSERT_TRUE(loaded.i_variables->Get(Code_Variable_Find("save_test_name"), kArrayNoIndex, &out));
  EXPECT_STREQ(out.text, "named");
  ScriptValue_Free(&out);
  // Saved again, the instance gives the very same bytes: every field of the form came back.
  loaded.i_bboxdirty = 0;
  // With the dirty flag cleared, Save writes the box that was loaded; a computed one could differ
  // from -1, -2, 30, 40.
  EXPECT_EQ(SavedForm(&loaded), form);
}

TEST(InstanceSave, ADirtyBoxIsComputedBeforeItIsSaved) {
  std::unique_ptr<CInstance> instance = Filled();
  instance->i_bboxdirty = 1;
  std::vector<uint8_t> form = SavedForm(instance.get());
  EXPECT_EQ(instance->i_bboxdirty, 0);
  // The box words sit after 4 + 6 + 1 + 1 + 1 + 1 + 13 values.
  size_t at = 27 * 4;
  // 27 values of 4 bytes put the box at bytes 108 to 123.
  int32_t saved[4];
  std::memcpy(saved, form.data() + at, sizeof saved);
  EXPECT_EQ(saved[0], instance->i_bbox[0]);
  // The second word is the right edge, which the instance holds at index 2.
  EXPECT_EQ(saved[1], instance->i_bbox[2]);
  EXPECT_EQ(saved[2], instance->i_bbox[1]);
  EXPECT_EQ(saved[3], instance->i_bbox[3]);
  EXPECT_NE(saved[1], 30);  // not the stale box
}

TEST(InstanceSave, AFormCutShortAnywhereIsRefused) {
  std::unique_ptr<CInstance> original = Filled();
  std::vector<uint8_t> form = SavedForm(original.get());
  // Stops one byte short of the whole form, the only length that should load.
  for (size_t length = 0; length < form.size(); ++length) {
    Buffer_Standard buffer(static_cast<int32_t>(length), kBufferFixed, 1);
    if (length > 0) std::memcpy(buffer.m_data, form.data(), length);
    // A new instance for each length, so nothing read from a shorter form carries over.
    CInstance loaded(0, 0, 0, 0, false);
    EXPECT_FALSE(loaded.Load(&buffer, false)) << length;
  }
}
