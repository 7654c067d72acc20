// The translator's rewrite of a program's block of global constants in SPIR-V: float constants declared beside
// constants of other kinds are moved into a block of their own, so that they alone form the program's float
// register array while the others stay plain uniforms.
#include <spirv-tools/libspirv.h>
#include <spirv_cross/spirv.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Files/Graphics_API/Linux/GraphicsAPI_Translator.h"

namespace {

struct Instruction {
  size_t at;  // its first word in the module
  uint16_t opcode, words;
  uint32_t result;                // 0: none
  std::vector<uint16_t> idWords;  // positions in it of the ids it names, its result aside
};

bool IsId(spv_operand_type_t type) {
  return type == SPV_OPERAND_TYPE_ID || type == SPV_OPERAND_TYPE_TYPE_ID ||
         type == SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID || type == SPV_OPERAND_TYPE_SCOPE_ID;
}

// Instructions come in module order, after the five words of the header.
spv_result_t Collect(void* user, const spv_parsed_instruction_t* parsed) {
  auto* list = static_cast<std::vector<Instruction>*>(user);
  size_t at = list->empty() ? 5 : list->back().at + list->back().words;
  Instruction i{at, parsed->opcode, parsed->num_words, parsed->result_id, {}};
  for (uint16_t k = 0; k < parsed->num_operands; ++k)
    if (IsId(parsed->operands[k].type)) i.idWords.push_back(parsed->operands[k].offset);
  list->push_back(std::move(i));
  return SPV_SUCCESS;
}

// The module as its instructions; false when it cannot be read.
bool Parse(const std::vector<uint32_t>& module, std::vector<Instruction>* list) {
  spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_0);
  spv_result_t result = spvBinaryParse(context, list, module.data(), module.size(), nullptr, Collect, nullptr);
  spvContextDestroy(context);
  return result == SPV_SUCCESS && (list->empty() || list->back().at + list->back().words == module.size());
}

class Splitter {
 public:
  explicit Splitter(std::vector<uint32_t>* module) : w_(*module) {}

  bool Run() {
    if (!Parse(w_, &list_)) return false;
    for (size_t n = 0; n < list_.size(); ++n) {
      const Instruction& i = list_[n];
      if (i.result != 0) defined_[i.result] = n;
      if (i.opcode == SpvOpDecorate && i.words >= 3 && Word(i, 2) == SpvDecorationBlock) blocks_[Word(i, 1)] = true;
      if (i.opcode == SpvOpConstant && i.words == 4) constants_[{Word(i, 1), Word(i, 3)}] = i.result;
    }
    if (!FindMixedBlock() || !OnlyReadThroughAccessChains()) return false;
    Rewrite();
    return true;
  }

 private:
  uint32_t Word(const Instruction& i, size_t k) const { return w_[i.at + k]; }
  const Instruction* Definition(uint32_t id) const {
    auto it = defined_.find(id);
    return it != defined_.end() ? &list_[it->second] : nullptr;
  }

  // Whether values of the type are 32-bit floats: a float, or a vector, matrix or array of them.
  bool IsFloat32(uint32_t type) const {
    for (const Instruction* t = Definition(type); t != nullptr; t = Definition(Word(*t, 2))) {
      switch (t->opcode) {
        case SpvOpTypeFloat: return Word(*t, 2) == 32;
        case SpvOpTypeVector:
        case SpvOpTypeMatrix:
        case SpvOpTypeArray: continue;
        default: return false;
      }
    }
    return false;
  }

  // The first block of uniforms holding float members and members of other kinds.
  bool FindMixedBlock() {
    for (const Instruction& v : list_) {
      if (v.opcode != SpvOpVariable || Word(v, 3) != SpvStorageClassUniform) continue;
      const Instruction* pointer = Definition(Word(v, 1));
      if (pointer == nullptr || pointer->opcode != SpvOpTypePointer) continue;
      const Instruction* block = Definition(Word(*pointer, 3));
      if (block == nullptr || block->opcode != SpvOpTypeStruct || !blocks_.count(block->result)) continue;
      uint32_t floats = 0, others = 0;
      newIndex_.clear();
      isFloat_.clear();
      for (size_t k = 2; k < block->words; ++k) {
        bool isFloat = IsFloat32(Word(*block, k));
        isFloat_.push_back(isFloat);
        newIndex_.push_back(isFloat ? floats++ : others++);
      }
      if (floats == 0 || others == 0) continue;
      variable_ = v.result;
      pointer_ = pointer->result;
      struct_ = block->result;
      return true;
    }
    return false;
  }

  // The member an access chain into the block starts at, or -1 when the instruction is no such chain.
  int32_t ChainMember(const Instruction& i) const {
    if ((i.opcode != SpvOpAccessChain && i.opcode != SpvOpInBoundsAccessChain) || i.words < 5 ||
        Word(i, 3) != variable_)
      return -1;
    const Instruction* index = Definition(Word(i, 4));
    if (index == nullptr || index->opcode != SpvOpConstant || index->words != 4 || Word(*index, 3) >= isFloat_.size())
      return -1;
    return static_cast<int32_t>(Word(*index, 3));
  }

  // Every mention of the block, its type and its pointer type is one this rewrite knows how to move: names
  // and decorations, the declarations themselves, and access chains that start with a constant member index.
  bool OnlyReadThroughAccessChains() const {
    for (const Instruction& i : list_) {
      for (uint16_t at : i.idWords) {
        uint32_t id = Word(i, at);
        if (id != variable_ && id != struct_ && id != pointer_) continue;
        bool member = id == struct_ && (i.opcode == SpvOpMemberName || i.opcode == SpvOpMemberDecorate) &&
                      Word(i, 2) < isFloat_.size();
        bool annotation = at == 1 && (i.opcode == SpvOpName || i.opcode == SpvOpDecorate || member);
        bool declaration = (id == struct_ && i.result == pointer_) || (id == pointer_ && i.result == variable_);
        bool chain = id == variable_ && at == 3 && ChainMember(i) >= 0;
        if (!annotation && !declaration && !chain) return false;
      }
    }
    return true;
  }

  // The id of an integer constant of the type with the value, made when the module has none.
  uint32_t IndexConstant(uint32_t type, uint32_t value) {
    auto [it, added] = constants_.try_emplace({type, value}, 0);
    if (added) {
      it->second = bound_++;
      newConstants_.insert(newConstants_.end(), {(4u << 16) | SpvOpConstant, type, it->second, value});
    }
    return it->second;
  }

  void Emit(const Instruction& i) { out_.insert(out_.end(), w_.begin() + i.at, w_.begin() + i.at + i.words); }

  void Rewrite() {
    bound_ = w_[3];
    const uint32_t floatStruct = bound_++, floatPointer = bound_++, floatVariable = bound_++;
    // The chains' new member indices, declared with the other constants.
    std::map<size_t, std::pair<uint32_t, uint32_t>> chains;  // instruction: base, index
    for (size_t n = 0; n < list_.size(); ++n) {
      int32_t member = ChainMember(list_[n]);
      if (member < 0) continue;
      const Instruction* index = Definition(Word(list_[n], 4));
      chains[n] = {isFloat_[member] ? floatVariable : variable_,
                   IndexConstant(Word(*index, 1), newIndex_[static_cast<size_t>(member)])};
    }
    out_.assign(w_.begin(), w_.begin() + 5);
    bool constantsPlaced = false;
    for (size_t n = 0; n < list_.size(); ++n) {
      const Instruction& i = list_[n];
      if (i.opcode == SpvOpFunction && !constantsPlaced) {
        out_.insert(out_.end(), newConstants_.begin(), newConstants_.end());
        constantsPlaced = true;
      }
      const size_t start = out_.size();
      Emit(i);
      uint32_t* words = out_.data() + start;
      if ((i.opcode == SpvOpMemberName || i.opcode == SpvOpMemberDecorate) && Word(i, 1) == struct_) {
        size_t member = Word(i, 2);
        if (isFloat_[member]) words[1] = floatStruct;
        words[2] = newIndex_[member];
      } else if (i.opcode == SpvOpDecorate && (Word(i, 1) == struct_ || Word(i, 1) == variable_)) {
        Emit(i);
        out_[start + i.words + 1] = Word(i, 1) == struct_ ? floatStruct : floatVariable;
      } else if (i.opcode == SpvOpTypeStruct && i.result == struct_) {
        out_.resize(start);
        std::vector<uint32_t> floats;
        out_.push_back(0);
        out_.push_back(struct_);
        for (size_t k = 0; k < isFloat_.size(); ++k) (isFloat_[k] ? floats : out_).push_back(Word(i, k + 2));
        out_[start] = static_cast<uint32_t>(out_.size() - start) << 16 | SpvOpTypeStruct;
        out_.push_back(static_cast<uint32_t>(floats.size() + 2) << 16 | SpvOpTypeStruct);
        out_.push_back(floatStruct);
        out_.insert(out_.end(), floats.begin(), floats.end());
      } else if (i.opcode == SpvOpTypePointer && i.result == pointer_) {
        out_.insert(out_.end(), {(4u << 16) | SpvOpTypePointer, floatPointer, SpvStorageClassUniform, floatStruct});
      } else if (i.opcode == SpvOpVariable && i.result == variable_) {
        out_.insert(out_.end(), {(4u << 16) | SpvOpVariable, floatPointer, floatVariable, SpvStorageClassUniform});
      } else if (auto chain = chains.find(n); chain != chains.end()) {
        words[3] = chain->second.first;
        words[4] = chain->second.second;
      }
    }
    if (!constantsPlaced) out_.insert(out_.end(), newConstants_.begin(), newConstants_.end());
    out_[3] = bound_;
    w_.swap(out_);
  }

  std::vector<uint32_t>& w_;
  std::vector<Instruction> list_;
  std::map<uint32_t, size_t> defined_;
  std::map<uint32_t, bool> blocks_;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> constants_;  // (type, value): id
  uint32_t variable_ = 0, pointer_ = 0, struct_ = 0;
  std::vector<bool> isFloat_;
  std::vector<uint32_t> newIndex_;  // each member's index in its block after the split
  uint32_t bound_ = 0;
  std::vector<uint32_t> newConstants_;
  std::vector<uint32_t> out_;
};

}  // namespace

bool Translator_SplitFloatConstants(std::vector<uint32_t>* spirv) { return Splitter(spirv).Run(); }
