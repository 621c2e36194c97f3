#include "markdown/CodeLanguages.h"

#include <array>
#include <string_view>

namespace verrin::Syntax {

namespace {

using namespace std::string_view_literals;

namespace Switch {
enum : unsigned {
    tripleQuotes = 1u << 0,
    capitalizedTypes = 1u << 1,
    caseInsensitive = 1u << 2,
    attributes = 1u << 3,
    hashWords = 1u << 4,
    dollarVariables = 1u << 5,
    keys = 1u << 6,
    dashedWords = 1u << 7,
    markup = 1u << 8,
    diff = 1u << 9,
};
}  // namespace Switch

// One language as written below: word lists and comment prefixes separated by
// single spaces, quote characters side by side, no block comment when its
// delimiters are empty.
struct Definition {
    std::u16string_view name;
    std::u16string_view keywords;
    std::u16string_view types;
    std::u16string_view lineComments;
    std::u16string_view blockOpen;
    std::u16string_view blockClose;
    std::u16string_view quotes;
    std::u16string_view multilineQuotes;
    unsigned switches;
};

constexpr std::array<Definition, 49> definitions{{
    {u"python"sv,
     u"False None True and as assert async await break class continue def del elif else except finally for from global if import in is lambda nonlocal not or pass raise return try while with yield match case type self cls fn struct trait var"sv,
     u"int str float bool list dict set tuple bytes object len print range isinstance super Exception"sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"rust"sv,
     u"as async await break const continue crate dyn else enum extern false fn for if impl in let loop match mod move mut pub ref return self Self static struct super trait true type unsafe use where while macro_rules"sv,
     u"i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str"sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\""sv, u""sv,
     Switch::capitalizedTypes | Switch::hashWords},
    {u"swift"sv,
     u"associatedtype class deinit enum extension fileprivate func import init inout internal let open operator private precedencegroup protocol public rethrows static struct subscript typealias var break case catch continue default defer do else fallthrough for guard if in repeat return throw switch where while as Any await false is nil self Self super throws true try async associativity convenience didSet dynamic final get indirect lazy mutating nonmutating optional override required set some unowned weak willSet actor nonisolated isolated consume borrowing consuming any"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\""sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes | Switch::hashWords},
    {u"javascript"sv,
     u"break case catch class const continue debugger default delete do else export extends false finally for function if import in instanceof let new null return super switch this throw true try typeof undefined var void while with yield async await of static get set NaN Infinity arguments"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'`"sv, u"`"sv,
     Switch::capitalizedTypes | Switch::attributes},
    {u"typescript"sv,
     u"break case catch class const continue debugger default delete do else export extends false finally for function if import in instanceof let new null return super switch this throw true try typeof undefined var void while with yield async await of static get set abstract as asserts declare enum implements interface is keyof namespace private protected public readonly satisfies type infer module override"sv,
     u"string number boolean any unknown never object symbol bigint void"sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'`"sv, u"`"sv,
     Switch::capitalizedTypes | Switch::attributes},
    {u"go"sv,
     u"break case chan const continue default defer else fallthrough for func go goto if import interface map package range return select struct switch type var true false nil iota"sv,
     u"comparable bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune string uint uint8 uint16 uint32 uint64 uintptr any"sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'`"sv, u"`"sv,
     Switch::attributes},
    {u"kotlin"sv,
     u"as break class continue do else false for fun if in interface is null object package return super this throw true try typealias typeof val var when while by catch constructor delegate dynamic field file finally get import init param property receiver set setparam where abstract annotation companion const crossinline data enum expect external final infix inline inner internal lateinit noinline open"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"zig"sv,
     u"align allowzero and anyframe anytype asm async await break callconv catch comptime const continue defer else enum errdefer error export extern fn for if inline linksection noalias noinline nosuspend opaque or orelse packed pub resume return struct suspend switch test threadlocal try union unreachable usingnamespace var while true false null undefined"sv,
     u"i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f16 f32 f64 f80 f128 bool void noreturn type anyerror comptime_int comptime_float"sv,
     u"//"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes},
    {u"dart"sv,
     u"abstract as assert async await base break case catch class const continue covariant default deferred do dynamic else enum export extends extension external factory false final finally for Function get hide if implements import in interface is late library mixin new null on operator part required rethrow return sealed set show static super switch sync this throw true try typedef var void when while with yield"sv,
     u"int double num String bool List Map Set Future Stream Object"sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"elixir"sv,
     u"after alias and case catch cond def defmacro defmodule defp defprotocol defstruct do else end false fn for if import in nil not or quote raise receive require rescue super throw true try unless unquote use when with"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"gleam"sv,
     u"as assert case const external fn if import let opaque panic pub todo type use echo True False Nil"sv,
     u""sv,
     u"//"sv, u""sv, u""sv, u"\""sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes},
    {u"julia"sv,
     u"baremodule begin break catch const continue do else elseif end export false finally for function global if import let local macro module quote return struct true try using while abstract mutable primitive type where nothing missing"sv,
     u""sv,
     u"#"sv, u"#="sv, u"=#"sv, u"\""sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"scala"sv,
     u"abstract case catch class def do else enum export extends false final finally for forSome given if implicit import lazy match new null object override package private protected return sealed super then this throw trait true try type val var while with yield using extension"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"haskell"sv,
     u"case class data default deriving do else foreign if import in infix infixl infixr instance let module newtype of then type where forall qualified as"sv,
     u""sv,
     u"--"sv, u"{-"sv, u"-}"sv, u"\""sv, u""sv,
     Switch::capitalizedTypes},
    {u"ocaml"sv,
     u"and as assert begin class constraint do done downto else end exception external false for fun function functor if in include inherit initializer lazy let match method module mutable new nonrec object of open or private rec sig struct then to true try type val virtual when while with abstract member namespace"sv,
     u""sv,
     u"//"sv, u"(*"sv, u"*)"sv, u"\""sv, u""sv,
     Switch::capitalizedTypes},
    {u"solidity"sv,
     u"pragma solidity contract interface library function modifier event struct enum mapping public private internal external pure view payable constant immutable returns return if else for while do break continue new delete emit import using is memory storage calldata require assert revert try catch override virtual true false this unchecked"sv,
     u"address bool string bytes int uint uint256 int256 bytes32 uint8"sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes},
    {u"nix"sv,
     u"let in with rec inherit if then else assert or import true false"sv,
     u""sv,
     u"#"sv, u"/*"sv, u"*/"sv, u"\""sv, u""sv,
     Switch::keys},
    {u"hcl"sv,
     u"resource data variable output module provider locals terraform for in if true false null each count dynamic content for_each depends_on lifecycle"sv,
     u""sv,
     u"# //"sv, u"/*"sv, u"*/"sv, u"\""sv, u""sv,
     Switch::keys},
    {u"graphql"sv,
     u"query mutation subscription fragment on type interface union enum input scalar schema extend implements directive true false null repeatable"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\""sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"protobuf"sv,
     u"syntax package import option message enum service rpc returns repeated optional required oneof map reserved extend stream true false edition"sv,
     u"double float int32 int64 uint32 uint64 sint32 sint64 fixed32 fixed64 sfixed32 sfixed64 bool string bytes"sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes},
    {u"dockerfile"sv,
     u"from run cmd label expose env add copy entrypoint volume user workdir arg onbuild stopsignal healthcheck shell as maintainer"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::caseInsensitive | Switch::dollarVariables},
    {u"makefile"sv,
     u"ifeq ifneq ifdef ifndef else endif include define endef export unexport override vpath"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::dollarVariables | Switch::keys},
    {u"powershell"sv,
     u"begin break catch class continue data define do dynamicparam else elseif end enum exit filter finally for foreach from function if in param process return switch throw trap try until using var while"sv,
     u""sv,
     u"#"sv, u"<#"sv, u"#>"sv, u"\"'"sv, u""sv,
     Switch::caseInsensitive | Switch::dollarVariables | Switch::dashedWords},
    {u"c"sv,
     u"auto break case char const continue default do double else enum extern float for goto if inline int long register restrict return short signed sizeof static struct switch typedef union unsigned void volatile while NULL true false bool"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::hashWords},
    {u"cpp"sv,
     u"auto break case char const continue default do double else enum extern float for goto if inline int long register restrict return short signed sizeof static struct switch typedef union unsigned void volatile while NULL true false bool alignas alignof catch class concept constexpr const_cast decltype delete dynamic_cast explicit export friend mutable namespace new noexcept nullptr operator private protected public reinterpret_cast requires static_assert static_cast template this thread_local throw try typeid typename using virtual"sv,
     u"std string vector map size_t"sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::hashWords},
    {u"objective-c"sv,
     u"auto break case char const continue default do double else enum extern float for goto if inline int long register restrict return short signed sizeof static struct switch typedef union unsigned void volatile while NULL true false bool self super nil Nil YES NO id instancetype SEL BOOL @interface @implementation @end @property @synthesize @selector @protocol @class @autoreleasepool @import nonatomic atomic strong weak copy readonly readwrite assign"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes | Switch::hashWords},
    {u"java"sv,
     u"abstract assert boolean break byte case catch char class const continue default do double else enum extends final finally float for goto if implements import instanceof int interface long native new package private protected public return short static strictfp super switch synchronized this throw throws transient try void volatile while true false null var record sealed permits yield"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"groovy"sv,
     u"abstract as assert boolean break byte case catch char class const continue def default do double else enum extends final finally float for goto if implements import in instanceof int interface long native new package private protected public return short static strictfp super switch synchronized this throw throws trait transient try void volatile while true false null var it println each with"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes},
    {u"csharp"sv,
     u"abstract as base bool break byte case catch char checked class const continue decimal default delegate do double else enum event explicit extern false finally fixed float for foreach goto if implicit in int interface internal is lock long namespace new null object operator out override params private protected public readonly ref return sbyte sealed short sizeof stackalloc static string struct switch this throw true try typeof uint ulong unchecked unsafe ushort using virtual void volatile while var async await get set value partial record yield"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::tripleQuotes | Switch::capitalizedTypes | Switch::attributes | Switch::hashWords},
    {u"php"sv,
     u"abstract and array as break callable case catch class clone const continue declare default do echo else elseif empty endif endwhile enum extends final finally fn for foreach function global goto if implements include instanceof insteadof interface isset list match namespace new or print private protected public readonly require return static switch throw trait try unset use var while yield true"sv,
     u""sv,
     u"// #"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes | Switch::dollarVariables},
    {u"perl"sv,
     u"my our local sub if elsif else unless while until for foreach do last next redo return use no require package print say die warn eval defined undef ref bless shift push pop unshift splice keys values each exists delete scalar wantarray chomp split join open close and or not"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::dollarVariables},
    {u"ruby"sv,
     u"BEGIN END alias and begin break case class def defined? do else elsif end ensure false for if in module next nil not or redo rescue retry return self super then true undef unless until when while yield require attr_accessor attr_reader puts lambda proc include extend raise"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes},
    {u"lua"sv,
     u"and break do else elseif end false for function goto if in local nil not or repeat return then true until while"sv,
     u""sv,
     u"--"sv, u"--[["sv, u"]]"sv, u"\"'"sv, u""sv,
     0},
    {u"r"sv,
     u"if else repeat while function for in next break TRUE FALSE NULL Inf NaN NA library require return"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     0},
    {u"matlab"sv,
     u"break case catch classdef continue else elseif end for function global if otherwise parfor persistent return spmd switch try while true false"sv,
     u""sv,
     u"%"sv, u"%{"sv, u"%}"sv, u"\"'"sv, u""sv,
     0},
    {u"erlang"sv,
     u"after and andalso band begin bnot bor bsl bsr bxor case catch cond div end fun if let not of or orelse receive rem try when xor"sv,
     u""sv,
     u"%"sv, u""sv, u""sv, u"\""sv, u""sv,
     Switch::capitalizedTypes},
    {u"lisp"sv,
     u"defun defmacro defvar defparameter defconstant let let* lambda if cond when unless progn setq setf loop do dolist dotimes and or not quote function labels flet case nil t defn def fn ns require recur define begin else defstruct"sv,
     u""sv,
     u";"sv, u""sv, u""sv, u"\""sv, u""sv,
     Switch::dashedWords},
    {u"fortran"sv,
     u"program end subroutine function module use implicit none integer real double precision complex logical character parameter dimension allocatable allocate deallocate if then else elseif endif do enddo while call return contains intent in out inout print write read type select case stop"sv,
     u""sv,
     u"!"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::caseInsensitive},
    {u"pascal"sv,
     u"and array as begin case class const constructor destructor div do downto else end except file finally for function goto if implementation in inherited initialization inline interface is label library mod nil not object of or packed procedure program property raise record repeat set shl shr string then to try type unit until uses var while with xor"sv,
     u""sv,
     u"//"sv, u"{"sv, u"}"sv, u"'"sv, u""sv,
     Switch::caseInsensitive},
    {u"basic"sv,
     u"and as boolean byref byte byval call case catch class const continue date declare dim do double each else elseif end enum error exit false finally for function get global goto if implements imports in inherits integer interface is let like long loop me module mod new next not nothing of on option or private property protected public redim rem return"sv,
     u""sv,
     u"'"sv, u""sv, u""sv, u"\""sv, u""sv,
     Switch::caseInsensitive},
    {u"assembly"sv,
     u""sv,
     u""sv,
     u"; # //"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::keys},
    {u"shell"sv,
     u"if then else elif fi case esac for while until do done in function return exit export local readonly set unset echo cd source alias sudo eval exec trap"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::dollarVariables | Switch::dashedWords},
    {u"sql"sv,
     u"select from where and or not insert into values update set delete create table drop alter add index primary key foreign references join left right inner outer full cross on as group by order having limit offset distinct union all case when then else end null is in like between exists default unique check view begin commit rollback transaction returning with recursive asc desc if replace over partition"sv,
     u"count sum avg min max integer int bigint text varchar char boolean date time timestamp serial real numeric json jsonb uuid"sv,
     u"--"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::caseInsensitive},
    {u"json"sv,
     u"true false null"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::keys},
    {u"yaml"sv,
     u"true false null yes no on off"sv,
     u""sv,
     u"#"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::keys | Switch::dashedWords},
    {u"toml"sv,
     u"true false"sv,
     u""sv,
     u"# ;"sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::keys | Switch::dashedWords},
    {u"css"sv,
     u"important inherit initial unset none auto"sv,
     u""sv,
     u"//"sv, u"/*"sv, u"*/"sv, u"\"'"sv, u""sv,
     Switch::attributes | Switch::keys | Switch::dashedWords},
    {u"html"sv,
     u""sv,
     u""sv,
     u""sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes | Switch::markup},
    {u"diff"sv,
     u""sv,
     u""sv,
     u""sv, u""sv, u""sv, u"\"'"sv, u""sv,
     Switch::capitalizedTypes | Switch::attributes | Switch::diff},
}};

struct Alias {
    std::u16string_view alias;
    std::u16string_view language;
};

constexpr std::array<Alias, 144> aliases{{
    {u"py"sv, u"python"sv}, {u"python3"sv, u"python"sv}, {u"py3"sv, u"python"sv}, {u"mojo"sv, u"python"sv},
    {u"🔥"sv, u"python"sv}, {u"pyi"sv, u"python"sv}, {u"js"sv, u"javascript"sv}, {u"jsx"sv, u"javascript"sv},
    {u"mjs"sv, u"javascript"sv}, {u"cjs"sv, u"javascript"sv}, {u"node"sv, u"javascript"sv},
    {u"ts"sv, u"typescript"sv}, {u"tsx"sv, u"typescript"sv}, {u"mts"sv, u"typescript"sv},
    {u"golang"sv, u"go"sv}, {u"rs"sv, u"rust"sv}, {u"h"sv, u"c"sv}, {u"c++"sv, u"cpp"sv}, {u"cc"sv, u"cpp"sv},
    {u"cxx"sv, u"cpp"sv}, {u"hpp"sv, u"cpp"sv}, {u"hh"sv, u"cpp"sv}, {u"cuda"sv, u"cpp"sv},
    {u"cu"sv, u"cpp"sv}, {u"objc"sv, u"objective-c"sv}, {u"objectivec"sv, u"objective-c"sv},
    {u"m"sv, u"objective-c"sv}, {u"mm"sv, u"objective-c"sv}, {u"objc++"sv, u"objective-c"sv},
    {u"kt"sv, u"kotlin"sv}, {u"kts"sv, u"kotlin"sv}, {u"kotlinscript"sv, u"kotlin"sv}, {u"cs"sv, u"csharp"sv},
    {u"c#"sv, u"csharp"sv}, {u"dotnet"sv, u"csharp"sv}, {u"rb"sv, u"ruby"sv}, {u"gemfile"sv, u"ruby"sv},
    {u"sh"sv, u"shell"sv}, {u"bash"sv, u"shell"sv}, {u"zsh"sv, u"shell"sv}, {u"fish"sv, u"shell"sv},
    {u"ksh"sv, u"shell"sv}, {u"console"sv, u"shell"sv}, {u"shell-session"sv, u"shell"sv},
    {u"shellsession"sv, u"shell"sv}, {u"terminal"sv, u"shell"sv}, {u"env"sv, u"shell"sv},
    {u"dotenv"sv, u"shell"sv}, {u"jsonc"sv, u"json"sv}, {u"json5"sv, u"json"sv}, {u"geojson"sv, u"json"sv},
    {u"yml"sv, u"yaml"sv}, {u"ini"sv, u"toml"sv}, {u"cfg"sv, u"toml"sv}, {u"conf"sv, u"toml"sv},
    {u"properties"sv, u"toml"sv}, {u"editorconfig"sv, u"toml"sv}, {u"xml"sv, u"html"sv},
    {u"svg"sv, u"html"sv}, {u"plist"sv, u"html"sv}, {u"xhtml"sv, u"html"sv}, {u"vue"sv, u"html"sv},
    {u"svelte"sv, u"html"sv}, {u"astro"sv, u"html"sv}, {u"jsp"sv, u"html"sv}, {u"erb"sv, u"html"sv},
    {u"scss"sv, u"css"sv}, {u"sass"sv, u"css"sv}, {u"less"sv, u"css"sv}, {u"patch"sv, u"diff"sv},
    {u"postgres"sv, u"sql"sv}, {u"postgresql"sv, u"sql"sv}, {u"psql"sv, u"sql"sv}, {u"mysql"sv, u"sql"sv},
    {u"sqlite"sv, u"sql"sv}, {u"plsql"sv, u"sql"sv}, {u"tsql"sv, u"sql"sv}, {u"pl"sv, u"perl"sv},
    {u"pm"sv, u"perl"sv}, {u"perl5"sv, u"perl"sv}, {u"ex"sv, u"elixir"sv}, {u"exs"sv, u"elixir"sv},
    {u"hs"sv, u"haskell"sv}, {u"jl"sv, u"julia"sv}, {u"ps1"sv, u"powershell"sv}, {u"pwsh"sv, u"powershell"sv},
    {u"ps"sv, u"powershell"sv}, {u"docker"sv, u"dockerfile"sv}, {u"containerfile"sv, u"dockerfile"sv},
    {u"make"sv, u"makefile"sv}, {u"mk"sv, u"makefile"sv}, {u"mak"sv, u"makefile"sv}, {u"gql"sv, u"graphql"sv},
    {u"proto"sv, u"protobuf"sv}, {u"tf"sv, u"hcl"sv}, {u"terraform"sv, u"hcl"sv}, {u"tfvars"sv, u"hcl"sv},
    {u"ml"sv, u"ocaml"sv}, {u"mli"sv, u"ocaml"sv}, {u"fsharp"sv, u"ocaml"sv}, {u"fs"sv, u"ocaml"sv},
    {u"f#"sv, u"ocaml"sv}, {u"erl"sv, u"erlang"sv}, {u"clj"sv, u"lisp"sv}, {u"cljs"sv, u"lisp"sv},
    {u"clojure"sv, u"lisp"sv}, {u"scheme"sv, u"lisp"sv}, {u"scm"sv, u"lisp"sv}, {u"racket"sv, u"lisp"sv},
    {u"rkt"sv, u"lisp"sv}, {u"el"sv, u"lisp"sv}, {u"elisp"sv, u"lisp"sv}, {u"emacs-lisp"sv, u"lisp"sv},
    {u"common-lisp"sv, u"lisp"sv}, {u"f"sv, u"fortran"sv}, {u"f90"sv, u"fortran"sv}, {u"f95"sv, u"fortran"sv},
    {u"f03"sv, u"fortran"sv}, {u"for"sv, u"fortran"sv}, {u"pas"sv, u"pascal"sv}, {u"delphi"sv, u"pascal"sv},
    {u"objectpascal"sv, u"pascal"sv}, {u"dpr"sv, u"pascal"sv}, {u"vb"sv, u"basic"sv}, {u"vba"sv, u"basic"sv},
    {u"vbnet"sv, u"basic"sv}, {u"vb.net"sv, u"basic"sv}, {u"vbscript"sv, u"basic"sv},
    {u"visualbasic"sv, u"basic"sv}, {u"bas"sv, u"basic"sv}, {u"asm"sv, u"assembly"sv},
    {u"nasm"sv, u"assembly"sv}, {u"masm"sv, u"assembly"sv}, {u"x86asm"sv, u"assembly"sv},
    {u"armasm"sv, u"assembly"sv}, {u"s"sv, u"assembly"sv}, {u"gas"sv, u"assembly"sv},
    {u"gradle"sv, u"groovy"sv}, {u"sol"sv, u"solidity"sv}, {u"sc"sv, u"scala"sv}, {u"octave"sv, u"matlab"sv},
    {u"nixos"sv, u"nix"sv}, {u"rlang"sv, u"r"sv}, {u"rscript"sv, u"r"sv},
}};

QSet<QString> words(std::u16string_view list)
{
    QSet<QString> set;
    for (const QStringView word : QStringView(list).tokenize(u' ', Qt::SkipEmptyParts))
        set.insert(word.toString());
    return set;
}

QSet<QChar> characters(std::u16string_view list)
{
    QSet<QChar> set;
    for (const QChar c : QStringView(list))
        set.insert(c);
    return set;
}

Language language(const Definition& definition)
{
    Language language;
    language.keywords = words(definition.keywords);
    language.types = words(definition.types);
    for (const QStringView prefix : QStringView(definition.lineComments).tokenize(u' ', Qt::SkipEmptyParts))
        language.lineComments.push_back(prefix.toString());
    if (!definition.blockOpen.empty())
        language.blockComment = std::pair{QStringView(definition.blockOpen).toString(),
                                          QStringView(definition.blockClose).toString()};
    language.quotes = characters(definition.quotes);
    language.multilineQuotes = characters(definition.multilineQuotes);
    const auto on = [&](unsigned flag) { return (definition.switches & flag) != 0; };
    language.tripleQuotes = on(Switch::tripleQuotes);
    language.capitalizedTypes = on(Switch::capitalizedTypes);
    language.caseInsensitive = on(Switch::caseInsensitive);
    language.attributes = on(Switch::attributes);
    language.hashWords = on(Switch::hashWords);
    language.dollarVariables = on(Switch::dollarVariables);
    language.keys = on(Switch::keys);
    language.dashedWords = on(Switch::dashedWords);
    language.markup = on(Switch::markup);
    language.diff = on(Switch::diff);
    return language;
}

}  // namespace

const QHash<QString, Language>& languages()
{
    static const QHash<QString, Language> table = [] {
        QHash<QString, Language> byName;
        for (const Definition& definition : definitions)
            byName.insert(QStringView(definition.name).toString(), language(definition));
        return byName;
    }();
    return table;
}

const QHash<QString, QString>& languageAliases()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> byAlias;
        for (const Alias& alias : aliases)
            byAlias.insert(QStringView(alias.alias).toString(), QStringView(alias.language).toString());
        return byAlias;
    }();
    return table;
}

}  // namespace verrin::Syntax
